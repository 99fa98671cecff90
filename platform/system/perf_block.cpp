/*
 * Turns process samples into one binary performance block: a header with the system name, then, if
 * asked for, the object with its counter definitions and one instance per sample. The work takes
 * two passes over the same input: PerfBlockLength adds up the sizes, and WritePerfBlock fills a
 * buffer of that size from front to back. Both passes rest on the same length helpers, so a change
 * to what is written has to change what is counted. The other functions decide whether a query
 * wants the object, judge cut names and make the header's UTC time.
 */
#include "platform/system/perf_block.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <span>

#include "platform/system/text_conversion.h"

namespace quelvo::sys {
namespace {

// Rounds up to a multiple of 8: 34 becomes 40, and 40 stays 40.
constexpr std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Counter block: the length word, padding, then the values.
constexpr DWORD kOffsetProcessorTime = 8;
constexpr DWORD kOffsetElapsedTime = 16;
constexpr DWORD kOffsetIdProcess = 24;
// The 4-byte process id ends at 28; the block goes on to 32 so that the next instance starts on an
// 8-byte boundary.
constexpr DWORD kCounterBlockLength = 32;
constexpr int kCounterCount = 3;
constexpr std::size_t kDefinitionLength =
    Align8(sizeof(PERF_OBJECT_TYPE) + kCounterCount * sizeof(PERF_COUNTER_DEFINITION));

constexpr std::size_t kNameCapacity = sizeof(ProcessSample::name);

constexpr PERF_COUNTER_DEFINITION Counter(DWORD index, DWORD type, DWORD size, DWORD offset)
{
    PERF_COUNTER_DEFINITION counter;
    counter.ByteLength = sizeof(PERF_COUNTER_DEFINITION);
    counter.CounterNameTitleIndex = index;
    counter.CounterHelpTitleIndex = index + 1;
    counter.DetailLevel = PERF_DETAIL_NOVICE;
    counter.CounterType = type;
    counter.CounterSize = size;
    counter.CounterOffset = offset;
    return counter;
}

// The same for every block.
constexpr PERF_COUNTER_DEFINITION kCounters[kCounterCount] = {
    Counter(kPerfCounterProcessorTime, PERF_100NSEC_TIMER, 8, kOffsetProcessorTime),
    Counter(kPerfCounterElapsedTime, PERF_ELAPSED_TIME, 8, kOffsetElapsedTime),
    Counter(kPerfCounterIdProcess, PERF_COUNTER_RAWCOUNT, 4, kOffsetIdProcess)};
static_assert(sizeof(kCounters) == kCounterCount * sizeof(PERF_COUNTER_DEFINITION));

// The view points into sample, which must outlive it. Stopping one short of the array's size
// bounds a name without a zero and leaves a unit for the terminating zero in the wide copies.
std::string_view ShortName(const ProcessSample& sample)
{
    return {sample.name, strnlen(sample.name, kNameCapacity - 1)};
}

bool IsAscii(std::string_view name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The short name in UTF-16, without its terminating zero. Made twice for
// every process of every sample: an ASCII name (nearly all are) is copied
// unit for unit without decoding.
std::size_t WideName(const ProcessSample& sample, char16_t (&wide)[kNameCapacity])
{
    const std::string_view name = ShortName(sample);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x80) return WidenTextInto(name, wide, kNameCapacity);
        wide[i] = byte;
    }
    return name.size();
}

// Must give the same count as WideName for the same sample, since the block's length is added up
// from this one and the instance is written from the other.
std::size_t NameUnits(const ProcessSample& sample)
{
    const std::string_view name = ShortName(sample);
    if (IsAscii(name)) return name.size();
    char16_t wide[kNameCapacity];
    return WidenTextInto(name, wide, kNameCapacity);
}

// For a name of 4 units, 24 bytes of record and 5 units with the terminating zero make 34, rounded
// up to 40.
std::size_t InstanceLength(std::size_t nameUnits)
{
    return Align8(sizeof(PERF_INSTANCE_DEFINITION) + (nameUnits + 1) * sizeof(WCHAR));
}

// With the name LOCALHOST, 88 bytes of struct and 10 units make 108, rounded up to 112.
std::size_t HeaderLength(const PerfBlockInput& input)
{
    return Align8(sizeof(PERF_DATA_BLOCK) + (input.systemName.size() + 1) * sizeof(WCHAR));
}

// A null samples pointer counts as no processes, in the length and in the writing alike.
std::span<const ProcessSample> Samples(const PerfBlockInput& input)
{
    return input.samples != nullptr ? std::span<const ProcessSample>(*input.samples) : std::span<const ProcessSample>();
}

// The definitions take 184 bytes and a process with a 4-unit name adds 40 + 32 = 72, so one such
// process makes 256.
std::size_t ObjectLength(const PerfBlockInput& input)
{
    if (!input.includeProcessObject) return 0;
    std::size_t length = kDefinitionLength;
    for (const ProcessSample& sample : Samples(input)) length += InstanceLength(NameUnits(sample)) + kCounterBlockLength;
    return length;
}

template <class T>
void Put(BYTE* out, std::size_t at, const T& value)
{
    std::memcpy(out + at, &value, sizeof(T));
}

// The header and the system name after it, to HeaderLength.
void WriteHeader(const PerfBlockInput& input, std::size_t headerLength, std::size_t total, BYTE* out)
{
    PERF_DATA_BLOCK header;
    // Copies 8 bytes: the four letters without the literal's terminating zero.
    std::memcpy(header.Signature, u"PERF", sizeof(header.Signature));
    header.LittleEndian = 1;
    header.Version = 1;
    header.Revision = 1;
    header.TotalByteLength = static_cast<DWORD>(total);
    header.HeaderLength = static_cast<DWORD>(headerLength);
    header.NumObjectTypes = input.includeProcessObject ? 1 : 0;
    header.DefaultObject = static_cast<LONG>(kPerfObjectProcess);
    header.SystemTime = input.systemTime;
    header.PerfTime.QuadPart = input.perfTime100ns;
    header.PerfFreq.QuadPart = 10'000'000;
    header.PerfTime100nSec.QuadPart = input.perfTime100ns;
    header.SystemNameLength = static_cast<DWORD>((input.systemName.size() + 1) * sizeof(WCHAR));
    header.SystemNameOffset = sizeof(PERF_DATA_BLOCK);
    Put(out, 0, header);
    // The struct's own padding, before the 8-byte counts.
    constexpr std::size_t kGap = offsetof(PERF_DATA_BLOCK, SystemTime) + sizeof(SYSTEMTIME);
    // Bytes 52 to 55. This has to come after Put, which copies the struct's padding along and
    // would overwrite the zeros.
    std::memset(out + kGap, 0, offsetof(PERF_DATA_BLOCK, PerfTime) - kGap);
    const std::size_t nameBytes = input.systemName.size() * sizeof(WCHAR);
    std::memcpy(out + sizeof(PERF_DATA_BLOCK), input.systemName.data(), nameBytes);
    // Covers the name's terminating zero and the rounding: for LOCALHOST, 112 - 88 - 18 = 6 bytes.
    std::memset(out + sizeof(PERF_DATA_BLOCK) + nameBytes, 0, headerLength - sizeof(PERF_DATA_BLOCK) - nameBytes);
}

// The object's header and counter definitions, to DefinitionLength.
void WriteDefinitions(const PerfBlockInput& input, std::size_t objectLength, BYTE* out)
{
    PERF_OBJECT_TYPE object;
    object.TotalByteLength = static_cast<DWORD>(objectLength);
    object.DefinitionLength = static_cast<DWORD>(kDefinitionLength);
    object.HeaderLength = sizeof(PERF_OBJECT_TYPE);
    object.ObjectNameTitleIndex = kPerfObjectProcess;
    object.ObjectHelpTitleIndex = kPerfObjectProcess + 1;
    object.DetailLevel = PERF_DETAIL_NOVICE;
    object.NumCounters = kCounterCount;
    object.DefaultCounter = 0;
    object.NumInstances = static_cast<LONG>(Samples(input).size());
    // On the base of the start times, unlike the header's PerfTime: a reader subtracts an
    // instance's Elapsed Time value from this to get the process's age.
    object.PerfTime.QuadPart = input.now100ns;
    object.PerfFreq.QuadPart = 10'000'000;
    Put(out, 0, object);
    std::memcpy(out + sizeof(PERF_OBJECT_TYPE), kCounters, sizeof(kCounters));
    constexpr std::size_t kUsed = sizeof(PERF_OBJECT_TYPE) + sizeof(kCounters);
    std::memset(out + kUsed, 0, kDefinitionLength - kUsed);
}

// An instance's counter block as it lies in the block, padding included.
struct CounterValues {
    DWORD byteLength = kCounterBlockLength;
    DWORD padding = 0;
    std::int64_t processorTime = 0;
    std::int64_t elapsedTime = 0;
    DWORD idProcess = 0;
    DWORD endPadding = 0;
};
// kCounters tells readers where each value lies, so the struct has to match those offsets byte for
// byte; a moved or resized field stops the build here.
static_assert(sizeof(CounterValues) == kCounterBlockLength);
static_assert(offsetof(CounterValues, processorTime) == kOffsetProcessorTime);
static_assert(offsetof(CounterValues, elapsedTime) == kOffsetElapsedTime);
static_assert(offsetof(CounterValues, idProcess) == kOffsetIdProcess);

// One instance with its name and counter block; returns its whole length.
// Each part is written whole, padding included, in one copy.
std::size_t WriteInstance(const ProcessSample& sample, BYTE* out)
{
    // Zeros past the name: its terminating zero and the padding after it,
    // which never goes beyond the room for the longest name.
    char16_t wide[kNameCapacity] = {};
    const std::size_t nameUnits = WideName(sample, wide);
    PERF_INSTANCE_DEFINITION instance;
    instance.ByteLength = static_cast<DWORD>(InstanceLength(nameUnits));
    instance.UniqueID = PERF_NO_UNIQUE_ID;
    instance.NameOffset = sizeof(PERF_INSTANCE_DEFINITION);
    instance.NameLength = static_cast<DWORD>((nameUnits + 1) * sizeof(WCHAR));
    Put(out, 0, instance);
    const std::size_t nameRoom = instance.ByteLength - sizeof(PERF_INSTANCE_DEFINITION);
    // With both sizes multiples of 8, rounding up the length of a name and its zero can't pass the
    // end of wide, so the copy below stays inside the array.
    static_assert(sizeof(PERF_INSTANCE_DEFINITION) % 8 == 0 && sizeof(char16_t[kNameCapacity]) % 8 == 0);
    std::memcpy(out + sizeof(PERF_INSTANCE_DEFINITION), wide, nameRoom);
    CounterValues values;
    values.processorTime = sample.cpuTime100ns;
    values.elapsedTime = sample.startTime100ns;
    values.idProcess = sample.pid;
    Put(out + instance.ByteLength, 0, values);
    return instance.ByteLength + kCounterBlockLength;
}

}  // namespace

// Adds up the shortest and the longest 8-bit form the units could have come from and answers yes
// when 15 may lie between them. 15 ASCII letters give 15 and 15: true. 14 letters give at most 14:
// false. 14 letters and one U+00E9 give 15 and 16: true.
bool ShortNameMayBeCut(std::string_view utf16Name)
{
    constexpr std::size_t kCut = kNameCapacity - 1;
    // The 8-bit form's length lies between least and most: a unit from
    // 0x80 to 0xFF is a character of two bytes or a byte of none.
    std::size_t least = 0;
    std::size_t most = 0;
    for (std::size_t i = 0; i + 1 < utf16Name.size(); i += 2) {
        const unsigned unit =
            static_cast<unsigned char>(utf16Name[i]) | static_cast<unsigned>(static_cast<unsigned char>(utf16Name[i + 1])) << 8;
        // Each half of a surrogate pair counts 2, so the pair makes the 4 bytes of its UTF-8 form.
        const std::size_t bytes = unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xD800 && unit < 0xE000) ? 2 : 3;
        least += unit >= 0x80 && unit < 0x100 ? 1 : bytes;
        most += bytes;
        if (least > kCut) return false;
    }
    return most >= kCut;
}

// Goes through the tokens between spaces and needs a whole, case-exact match: "230 232" is true at
// its first token, "2300" is not. An empty name asks for nothing.
bool PerfQueryWantsProcesses(std::string_view valueName)
{
    while (!valueName.empty()) {
        const std::size_t cut = valueName.find(' ');
        const std::string_view token = valueName.substr(0, cut);
        if (token == "230" || token == "Global") return true;
        if (cut == std::string_view::npos) break;
        valueName.remove_prefix(cut + 1);
    }
    return false;
}

SYSTEMTIME SystemTimeAt(const timespec& time)
{
    // The calendar by arithmetic: gmtime_r would take the C library's time
    // zone lock at every sample.
    using std::chrono::days;
    const std::chrono::sys_seconds now{std::chrono::seconds{time.tv_sec}};
    // Rounds down for times before 1970 too, so the time of day left over isn't negative.
    const std::chrono::sys_days day = std::chrono::floor<days>(now);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{now - day};
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    st.wDayOfWeek = static_cast<WORD>(std::chrono::weekday{day}.c_encoding());
    st.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    st.wHour = static_cast<WORD>(clock.hours().count());
    st.wMinute = static_cast<WORD>(clock.minutes().count());
    st.wSecond = static_cast<WORD>(clock.seconds().count());
    st.wMilliseconds = static_cast<WORD>(time.tv_nsec / 1'000'000);
    return st;
}

SYSTEMTIME UtcSystemTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The calendar moves on once a second.
    thread_local time_t second = -1;
    thread_local SYSTEMTIME calendar;
    // Each thread keeps its own calendar, so no lock is needed; within the same second only the
    // milliseconds are renewed.
    if (now.tv_sec != second) {
        calendar = SystemTimeAt(now);
        second = now.tv_sec;
    }
    SYSTEMTIME st = calendar;
    st.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000);
    return st;
}

std::size_t PerfBlockLength(const PerfBlockInput& input) { return HeaderLength(input) + ObjectLength(input); }

// length must come from PerfBlockLength with the same input and unchanged samples: the object's
// size is what is left of it after the header, and WriteInstance doesn't check for room.
void WritePerfBlock(const PerfBlockInput& input, std::size_t length, BYTE* out)
{
    const std::size_t headerLength = HeaderLength(input);
    const std::size_t objectLength = length - headerLength;
    WriteHeader(input, headerLength, length, out);
    if (!input.includeProcessObject) return;
    BYTE* at = out + headerLength;
    WriteDefinitions(input, objectLength, at);
    at += kDefinitionLength;
    for (const ProcessSample& sample : Samples(input)) at += WriteInstance(sample, at);
}

}  // namespace quelvo::sys
