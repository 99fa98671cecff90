#include "platform/system/linux_proc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/system/fd_io.h"

namespace quelvo::sys {
namespace {

// Reads a whole small file into buffer; returns the length or -1.
ssize_t ReadInto(const char* path, char* buffer, std::size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    bool failed = false;
    const std::size_t total = ReadFully(fd, buffer, size, &failed);
    close(fd);
    return failed ? -1 : static_cast<ssize_t>(total);
}

bool ReadStatFile(const char* path, ProcStat& stat)
{
    char buffer[1024];
    const ssize_t n = ReadInto(path, buffer, sizeof(buffer));
    return n > 0 && ParseProcStat(std::string_view(buffer, static_cast<std::size_t>(n)), stat);
}

// One decimal field: an optional '-' and digits, a line end and whatever
// follows it ignored; false (value left as it was) for anything else.
template <class T>
bool ToNumber(const char* p, const char* end, T& value)
{
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end) return false;
    unsigned long long result = 0;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9) {
            if (*p == '\n') break;
            return false;
        }
        result = result * 10 + digit;
    }
    value = negative ? static_cast<T>(-static_cast<long long>(result)) : static_cast<T>(result);
    return true;
}

// The end of the field that starts at p: the next blank, or the end.
const char* FieldEnd(const char* p, const char* end)
{
    while (p < end && *p != ' ') ++p;
    return p;
}

}  // namespace

// Read for every process once a second: one pass over the text, with no
// call per field.
bool ParseProcStat(std::string_view text, ProcStat& stat, int lastField)
{
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses,
    // so it ends at the last ')'.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto* open = static_cast<const char*>(text.empty() ? nullptr : std::memchr(begin, '(', text.size()));
    const auto* close = static_cast<const char*>(text.empty() ? nullptr : memrchr(begin, ')', text.size()));
    if (open == nullptr || close == nullptr || close < open) return false;
    stat = ProcStat{};
    if (!ToNumber(begin, open > begin ? open - 1 : begin, stat.pid)) return false;
    std::memcpy(stat.comm, open + 1,
                std::min<std::size_t>(static_cast<std::size_t>(close - open - 1), sizeof(stat.comm) - 1));

    bool haveStart = false;
    const char* p = close + 1;
    // Field numbers as proc(5) counts them; the state is field 3.
    for (int number = 3; number <= lastField; ++number) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        const char* field = p;
        p = FieldEnd(p, end);
        switch (number) {
        case 3: stat.state = *field; break;
        case 4: ToNumber(field, p, stat.parentPid); break;
        case 9: ToNumber(field, p, stat.flags); break;
        case 14: ToNumber(field, p, stat.userTicks); break;
        case 15: ToNumber(field, p, stat.systemTicks); break;
        case 19: ToNumber(field, p, stat.nice); break;
        case 20: ToNumber(field, p, stat.threads); break;
        case 22: haveStart = ToNumber(field, p, stat.startTicks); break;
        case 41: ToNumber(field, p, stat.policy); break;
        case 52: ToNumber(field, p, stat.exitCode); break;
        default: break;
        }
    }
    return haveStart;
}

long ParseNewestId(std::string_view loadavg)
{
    while (!loadavg.empty() && (loadavg.back() == '\n' || loadavg.back() == ' ')) loadavg.remove_suffix(1);
    const std::size_t blank = loadavg.rfind(' ');
    if (blank == std::string_view::npos) return -1;
    const std::string_view digits = loadavg.substr(blank + 1);
    if (digits.empty() || digits.size() > 10) return -1;
    long id = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

bool ReadProcStat(pid_t pid, ProcStat& stat)
{
    char path[kProcPathSize];
    ProcPath(pid, "stat", path);
    return ReadStatFile(path, stat);
}

bool ReadTaskStat(pid_t pid, pid_t tid, ProcStat& stat)
{
    char path[80];
    std::snprintf(path, sizeof(path), "/proc/%d/task/%d/stat", static_cast<int>(pid), static_cast<int>(tid));
    return ReadStatFile(path, stat);
}

long TicksPerSecond()
{
    static const long ticks = [] {
        const long value = sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100;
    }();
    return ticks;
}

std::int64_t TicksTo100ns(std::uint64_t ticks)
{
    const auto perSecond = static_cast<std::uint64_t>(TicksPerSecond());
    // Nearly everywhere a tick is a whole number of 100 ns units (100 a
    // second: 100,000 each): one product, where the division would take two
    // per count of every process at every sample. The same value.
    static const std::uint64_t whole = 10'000'000 % perSecond == 0 ? 10'000'000 / perSecond : 0;
    if (whole != 0 && ticks <= static_cast<std::uint64_t>(INT64_MAX) / whole)
        return static_cast<std::int64_t>(ticks * whole);
    // Whole seconds first, so large tick counts do not overflow.
    return static_cast<std::int64_t>((ticks / perSecond) * 10'000'000 + (ticks % perSecond) * 10'000'000 / perSecond);
}

void ProcPath(pid_t pid, const char* leaf, char (&path)[kProcPathSize])
{
    // Formatted by hand: it is made for every process that starts.
    char digits[12];
    int count = 0;
    unsigned value = pid < 0 ? 0u - static_cast<unsigned>(pid) : static_cast<unsigned>(pid);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 11);
    if (pid < 0) digits[count++] = '-';
    char* out = path;
    for (const char c : std::string_view("/proc/")) *out++ = c;
    while (count > 0) *out++ = digits[--count];
    *out++ = '/';
    const std::size_t room = static_cast<std::size_t>(path + kProcPathSize - 1 - out);
    const std::size_t length = strnlen(leaf, room);
    std::memcpy(out, leaf, length);
    out[length] = '\0';
}

namespace {

std::string ExecutablePathOfLink(int folder, const char* link)
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlinkat(folder, link, buffer, sizeof(buffer));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer)) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

}  // namespace

std::string ReadExecutablePath(pid_t pid)
{
    char link[kProcPathSize];
    ProcPath(pid, "exe", link);
    return ExecutablePathOfLink(AT_FDCWD, link);
}

std::string ReadExecutablePathAt(int folder)
{
    return ExecutablePathOfLink(folder, "exe");
}

namespace {

// One thread's scheduling attributes as sched_getattr fills them, in the
// first layout, which every kernel that has the call knows.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

}  // namespace

bool ReadSchedulingAttributes(pid_t tid, int& policy, int& nice)
{
#ifdef SYS_sched_getattr
    SchedulingAttributes attributes;
    if (syscall(SYS_sched_getattr, tid, &attributes, sizeof(attributes), 0) != 0) return false;
    policy = static_cast<int>(attributes.policy);
    nice = attributes.nice;
    return true;
#else
    (void)tid;
    (void)policy;
    (void)nice;
    errno = ENOSYS;
    return false;
#endif
}

bool ReadSmallFile(const char* path, std::string& text)
{
    char buffer[4096];
    const ssize_t n = ReadInto(path, buffer, sizeof(buffer));
    if (n < 0) return false;
    text.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace quelvo::sys
