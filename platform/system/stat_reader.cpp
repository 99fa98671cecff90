#include "platform/system/stat_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quelvo::sys {
namespace {

// Descriptors left for everything else the program opens.
constexpr rlim_t kReserve = 512;
constexpr rlim_t kMostKept = 1u << 16;
constexpr rlim_t kHighestLimit = 1u << 20;
constexpr std::size_t kBuffer = 1024;
// However quiet the machine, /proc is listed at least this often: only ids
// wrapping around to the same newest one within a sample could hide a new
// process from the check, and this bounds how long.
constexpr int kMostSamplesWithoutListing = 30;

std::size_t RaiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t wanted = std::min(limit.rlim_max, kHighestLimit);
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return kMostKept;
    return limit.rlim_cur > kReserve ? static_cast<std::size_t>(std::min(limit.rlim_cur - kReserve, kMostKept)) : 0;
}

// One read from the start, parsed up to the last field asked for; a line
// that fills the buffer is read whole the slow way.
bool ReadKept(int fd, pid_t pid, ProcStat& stat, int lastField = kSampleFields)
{
    char buffer[kBuffer];
    ssize_t n = 0;
    do {
        n = pread(fd, buffer, sizeof(buffer), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) == sizeof(buffer)) return ReadProcStat(pid, stat);
    return ParseProcStat(std::string_view(buffer, static_cast<std::size_t>(n)), stat, lastField);
}

// /proc/loadavg kept open, when /proc is the one of this process's pid
// namespace: its last field is the newest id given out in the namespace of
// the reader, which would tell nothing about the processes of another one.
UniqueFd OpenNewestIdSource()
{
    char self[32] = {};
    const ssize_t n = readlink("/proc/self", self, sizeof(self) - 1);
    if (n <= 0 || std::atol(self) != static_cast<long>(getpid())) return {};
    return UniqueFd(open("/proc/loadavg", O_RDONLY | O_CLOEXEC));
}

// The newest id of /proc/loadavg; -1 when it cannot be read.
long ReadNewestId(int fd)
{
    char text[128];
    ssize_t n = 0;
    do {
        n = pread(fd, text, sizeof(text), 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? ParseNewestId(std::string_view(text, static_cast<std::size_t>(n))) : -1;
}

// A descriptor of whatever process has the id now; none where the kernel
// has no such call.
UniqueFd OpenProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return {};
#endif
}

}  // namespace

ProcStatReader::ProcStatReader() : ProcStatReader(IsKernelThread) {}

ProcStatReader::ProcStatReader(Settled settled)
    : budget_(RaiseFileLimit()), loadavg_(OpenNewestIdSource()), settled_(std::move(settled)),
      ends_(epoll_create1(EPOLL_CLOEXEC))
{
}

std::size_t ProcStatReader::SettledCount() const
{
    return settledCount_;
}

void ProcStatReader::Settle(Entry& entry, const ProcStat& stat)
{
    if (entry.end.Valid() || !ends_.Valid() || !settled_ || !settled_(stat) ||
        next_.size() + settledCount_ >= budget_)
        return;
    UniqueFd end = OpenProcessDescriptor(entry.pid);
    // Made for whatever has the id now: it names the process read only if
    // that one still reads after it was made.
    ProcStat again;
    if (!end.Valid() || !ReadKept(entry.fd.Get(), entry.pid, again) || again.startTicks != stat.startTicks) return;
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.u64 = static_cast<std::uint64_t>(entry.pid);
    if (epoll_ctl(ends_.Get(), EPOLL_CTL_ADD, end.Get(), &watch) != 0) return;
    entry.end = std::move(end);
    ++settledCount_;
}

std::vector<pid_t> ProcStatReader::Ended()
{
    std::vector<pid_t> ended;
    if (!ends_.Valid() || settledCount_ == 0) return ended;
    std::vector<epoll_event> events(settledCount_);
    const int n = epoll_wait(ends_.Get(), events.data(), static_cast<int>(events.size()), 0);
    for (int i = 0; i < n; ++i) ended.push_back(static_cast<pid_t>(events[i].data.u64));
    std::sort(ended.begin(), ended.end());
    return ended;
}

bool ProcStatReader::Keep(Entry& entry, const std::vector<pid_t>& ended, ProcStat& stat, bool& read)
{
    read = false;
    if (entry.end.Valid() && !std::binary_search(ended.begin(), ended.end(), entry.pid)) return true;
    if (!ReadKept(entry.fd.Get(), entry.pid, stat)) return false;
    entry.startTicks = stat.startTicks;
    entry.state = stat.state;
    entry.policy = stat.policy;
    entry.nice = stat.nice;
    read = true;
    return true;
}

UniqueFd ProcStatReader::Open(pid_t pid)
{
    char path[kProcPathSize];
    ProcPath(pid, "stat", path);
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.Valid() || (errno != EMFILE && errno != ENFILE) || next_.empty()) return fd;
    // Out of descriptors after all: keep half as many from now on.
    budget_ = next_.size() / 2;
    next_.resize(budget_);
    settledCount_ = static_cast<std::size_t>(
        std::count_if(next_.begin(), next_.end(), [](const Entry& e) { return e.end.Valid(); }));
    return UniqueFd(open(path, O_RDONLY | O_CLOEXEC));
}

bool ProcStatReader::ReadFresh(pid_t pid, ProcStat& stat)
{
    UniqueFd fd = Open(pid);
    if (!fd.Valid() || !ReadKept(fd.Get(), pid, stat)) return false;
    if (next_.size() + settledCount_ < budget_) {
        next_.push_back({pid, std::move(fd), stat.startTicks, stat.state, stat.policy, stat.nice, UniqueFd()});
        Settle(next_.back(), stat);
    }
    return true;
}

const ProcStatReader::Entry* ProcStatReader::Find(pid_t pid) const
{
    const auto entry = std::lower_bound(kept_.begin(), kept_.end(), pid,
                                        [](const Entry& e, pid_t id) { return e.pid < id; });
    return entry != kept_.end() && entry->pid == pid ? &*entry : nullptr;
}

bool ProcStatReader::Read(pid_t pid, ProcStat& stat, bool& kept) const
{
    const Entry* entry = Find(pid);
    // A handle's checks want the fields up to the start time, not the policy.
    kept = entry != nullptr && ReadKept(entry->fd.Get(), pid, stat, kStartTimeField);
    return kept || ReadProcStat(pid, stat);
}

bool ProcStatReader::Sampled(pid_t pid, std::uint64_t& startTicks, char& state) const
{
    const Entry* entry = Find(pid);
    if (entry == nullptr) return false;
    startTicks = entry->startTicks;
    state = entry->state;
    return true;
}

bool ProcStatReader::SampledScheduling(pid_t pid, int& policy, long& nice) const
{
    const Entry* entry = Find(pid);
    if (entry == nullptr) return false;
    policy = entry->policy;
    nice = entry->nice;
    return true;
}

bool ProcStatReader::ListingHolds()
{
    // Read before the listing: whatever is created after it changes the
    // newest id for the next sample.
    const long newest = loadavg_.Valid() ? ReadNewestId(loadavg_.Get()) : -1;
    const bool holds = newest >= 0 && newest == newest_ && listings_ > 0 &&
                       ++samplesSinceListing_ < kMostSamplesWithoutListing;
    newest_ = newest;
    return holds;
}

void ProcStatReader::ForEach(const std::function<void(pid_t, const ProcStat&)>& f)
{
    // No id given out since the last listing: no process has come, and one
    // that has gone fails its read below and leaves the list.
    if (!ListingHolds()) {
        listed_.clear();
        ForEachProcEntry([this](pid_t pid) { listed_.push_back(pid); });
        std::sort(listed_.begin(), listed_.end());
        samplesSinceListing_ = 0;
        ++listings_;
    }
    const std::vector<pid_t> ended = Ended();
    next_.clear();
    settledCount_ = 0;
    auto old = kept_.begin();
    ProcStat stat;
    std::size_t stillListed = 0;
    for (const pid_t pid : listed_) {
        // Kept descriptors of ids no longer listed close here.
        while (old != kept_.end() && old->pid < pid) ++old;
        bool read = false;
        bool kept = false;
        if (old != kept_.end() && old->pid == pid) {
            kept = Keep(*old, ended, stat, read);
            if (kept) {
                if (old->end.Valid()) ++settledCount_;
                next_.push_back(std::move(*old));
                if (read) Settle(next_.back(), stat);
            }
            ++old;
        }
        if (kept && !read) {
            listed_[stillListed++] = pid;  // settled, and still running
            continue;
        }
        if (!read) {
            errno = 0;
            read = ReadFresh(pid, stat);
        }
        // Only a process that is gone leaves the list: one that could not
        // be read for want of a descriptor is tried again next time.
        const bool gone = !read && (errno == ENOENT || errno == ESRCH);
        if (!gone) listed_[stillListed++] = pid;
        if (read) f(pid, stat);
    }
    listed_.resize(stillListed);
    kept_.swap(next_);
    next_.clear();
}

}  // namespace quelvo::sys
