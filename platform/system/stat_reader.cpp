#include "platform/system/stat_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
// A run time that cannot be read for a process, which is then read each time.
constexpr std::int64_t kNoRunTime = -2;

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

// Whether /proc is the one of this process's pid namespace: ids read
// there are then the ids this process's own calls take.
bool ProcIsOwn()
{
    char self[32] = {};
    const ssize_t n = readlink("/proc/self", self, sizeof(self) - 1);
    return n > 0 && std::atol(self) == static_cast<long>(getpid());
}

// /proc/loadavg kept open, when /proc is ours: its last field is the newest
// id given out in the namespace of the reader, which would tell nothing
// about the processes of another one.
UniqueFd OpenNewestIdSource(bool own)
{
    return own ? UniqueFd(open("/proc/loadavg", O_RDONLY | O_CLOEXEC)) : UniqueFd();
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

// The run time of all threads of whatever process has the id now, in ns,
// as the scheduler counts it: it grows whenever any of them runs. The
// kernel's id of a process's scheduler clock, which clock_getcpuclockid
// would give after a call of its own.
std::int64_t ReadRunTime(pid_t pid)
{
    const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(pid) << 3) | 2u);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return kNoRunTime;
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Coarse (a tick's precision) is plenty for a bound of seconds, and costs
// a tenth of the fine clock, read at every sample.
std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

ProcStatReader::ProcStatReader() : ProcStatReader(IsKernelThread) {}

ProcStatReader::ProcStatReader(Settled settled, std::chrono::nanoseconds mostWithoutListing)
    : budget_(RaiseFileLimit()), settled_(std::move(settled)), ends_(epoll_create1(EPOLL_CLOEXEC)),
      ownIds_(ProcIsOwn()), mostNsWithoutListing_(mostWithoutListing.count())
{
    loadavg_ = OpenNewestIdSource(ownIds_);
}

std::size_t ProcStatReader::SettledCount() const
{
    return static_cast<std::size_t>(std::count_if(kept_.begin(), kept_.end(), [](const Entry& e) { return e.settled; }));
}

bool ProcStatReader::Watch(Entry& entry)
{
    if (entry.end.Valid() || !ends_.Valid() || Held() >= budget_) return false;
    UniqueFd end = OpenProcessDescriptor(entry.pid);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.u64 = static_cast<std::uint64_t>(entry.pid);
    if (!end.Valid() || epoll_ctl(ends_.Get(), EPOLL_CTL_ADD, end.Get(), &watch) != 0) return false;
    entry.end = std::move(end);
    return true;
}

void ProcStatReader::Settle(Entry& entry)
{
    if (entry.end.Valid() || !settled_ || !settled_(entry.stat) || !Watch(entry)) return;
    // Made for whatever has the id now: it names the process read only if
    // that one still reads after it was made.
    ProcStat again;
    if (ReadKept(entry.fd.Get(), entry.pid, again, kStartTimeField) && again.startTicks == entry.stat.startTicks) {
        entry.settled = true;
        return;
    }
    entry.end.Reset();
}

void ProcStatReader::WatchRunTime(Entry& entry)
{
    // Only while every listed process can keep its stat descriptor as
    // well: a descriptor saves a whole open, a watch saves a read.
    if (!ownIds_ || entry.end.Valid() || entry.runTime == kNoRunTime ||
        listed_.size() + watched_ + 1 >= budget_ || !Watch(entry))
        return;
    // Read after the descriptor was made and before the stat is: the stat
    // read that follows proves both name the process that had the id.
    entry.runTimeNow = ReadRunTime(entry.pid);
}

void ProcStatReader::ReadRunTimes()
{
    for (Entry& entry : kept_) {
        const bool gated = entry.end.Valid() && !entry.settled && entry.runTime >= 0;
        entry.runTimeNow = gated ? ReadRunTime(entry.pid) : -1;
        entry.schedulingNow = gated && entry.asked && entry.runTimeNow == entry.runTime &&
                              ReadSchedulingAttributes(entry.pid, entry.policyNow, entry.niceNow);
        entry.asked = false;
    }
}

std::vector<pid_t> ProcStatReader::Ended()
{
    std::vector<pid_t> ended;
    if (!ends_.Valid() || watched_ == 0) return ended;
    std::vector<epoll_event> events(watched_);
    const int n = epoll_wait(ends_.Get(), events.data(), static_cast<int>(events.size()), 0);
    for (int i = 0; i < n; ++i) ended.push_back(static_cast<pid_t>(events[i].data.u64));
    std::sort(ended.begin(), ended.end());
    return ended;
}

bool ProcStatReader::Keep(Entry& entry, const std::vector<pid_t>& ended)
{
    entry.fresh = false;
    entry.schedulingFresh = false;
    const bool hasEnded = entry.end.Valid() && std::binary_search(ended.begin(), ended.end(), entry.pid);
    if (entry.end.Valid() && !hasEnded) {
        // Still running, so the id read its run time: one that has not
        // grown since the last read has left the stat as that read it.
        if (entry.settled) return true;
        if (entry.runTime >= 0 && entry.runTimeNow == entry.runTime) {
            if (entry.schedulingNow) {
                entry.stat.policy = entry.policyNow;
                entry.stat.nice = entry.niceNow;
                entry.schedulingFresh = true;
            }
            return true;
        }
    }
    // The id of one that ended may have passed on: what it read is not its.
    if (hasEnded) entry.runTimeNow = -1;
    WatchRunTime(entry);
    ProcStat stat;
    if (!ReadKept(entry.fd.Get(), entry.pid, stat, lastField_)) return false;
    entry.stat = stat;
    // One whose run time could not be read is not asked for it again.
    entry.runTime = entry.runTimeNow;
    entry.fresh = true;
    entry.schedulingFresh = lastField_ >= kSampleFields;
    return true;
}

UniqueFd ProcStatReader::Open(pid_t pid, UniqueFd& folder)
{
    char path[kProcPathSize];
    if (Held() + 2 < budget_) {
        ProcPath(pid, "", path);
        folder = UniqueFd(open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
        UniqueFd fd(folder.Valid() ? openat(folder.Get(), "stat", O_RDONLY | O_CLOEXEC) : -1);
        if (fd.Valid()) return fd;
        folder.Reset();
    }
    ProcPath(pid, "stat", path);
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.Valid() || (errno != EMFILE && errno != ENFILE) || next_.empty()) return fd;
    // Out of descriptors after all: keep half as many from now on.
    budget_ = next_.size() / 2;
    next_.resize(budget_);
    watched_ = static_cast<std::size_t>(
        std::count_if(next_.begin(), next_.end(), [](const Entry& e) { return e.end.Valid(); }));
    for (Entry& entry : next_) entry.folder.reset();
    folders_ = 0;
    return UniqueFd(open(path, O_RDONLY | O_CLOEXEC));
}

bool ProcStatReader::ReadFresh(pid_t pid, ProcStat& stat)
{
    UniqueFd folder;
    UniqueFd fd = Open(pid, folder);
    if (!fd.Valid() || !ReadKept(fd.Get(), pid, stat, lastField_)) return false;
    if (Held() < budget_) {
        Entry& entry = next_.emplace_back();
        entry.pid = pid;
        entry.fd = std::move(fd);
        if (folder.Valid()) {
            entry.folder = std::make_shared<const UniqueFd>(std::move(folder));
            ++folders_;
        }
        entry.stat = stat;
        entry.fresh = true;
        entry.schedulingFresh = lastField_ >= kSampleFields;
        Settle(entry);
        if (entry.end.Valid()) ++watched_;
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
    startTicks = entry->stat.startTicks;
    state = entry->stat.state;
    return true;
}

std::shared_ptr<const UniqueFd> ProcStatReader::SampledFolder(pid_t pid) const
{
    const Entry* entry = Find(pid);
    return entry != nullptr ? entry->folder : nullptr;
}

bool ProcStatReader::SampledScheduling(pid_t pid, int& policy, long& nice) const
{
    schedulingAsked_ = true;
    const Entry* entry = Find(pid);
    if (entry == nullptr) return false;
    entry->asked = true;
    if (!entry->schedulingFresh) return false;
    policy = entry->stat.policy;
    nice = entry->stat.nice;
    return true;
}

bool ProcStatReader::ReadByLatest(pid_t pid) const
{
    const Entry* entry = Find(pid);
    return entry != nullptr && entry->fresh;
}

bool ProcStatReader::ListingHolds()
{
    // Read before the listing: whatever is created after it changes the
    // newest id for the next sample.
    const long newest = loadavg_.Valid() ? ReadNewestId(loadavg_.Get()) : -1;
    const bool holds = newest >= 0 && newest == newest_ && listings_ > 0 &&
                       MonotonicNs() - listedAt_ < mostNsWithoutListing_;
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
        listedAt_ = MonotonicNs();
        ++listings_;
    }
    // The policy lies far beyond the other fields: parsed only while
    // someone asks for classes (a new process's, a list that shows them).
    lastField_ = schedulingAsked_ ? kSampleFields : kStartTimeField;
    schedulingAsked_ = false;
    ReadRunTimes();
    const std::vector<pid_t> ended = Ended();
    next_.clear();
    watched_ = 0;
    folders_ = 0;
    unread_ = 0;
    auto old = kept_.begin();
    std::size_t stillListed = 0;
    for (const pid_t pid : listed_) {
        // Kept descriptors of ids no longer listed close here.
        while (old != kept_.end() && old->pid < pid) ++old;
        if (old != kept_.end() && old->pid == pid) {
            const bool kept = Keep(*old, ended);
            Entry* entry = kept ? &next_.emplace_back(std::move(*old)) : nullptr;
            ++old;
            if (entry != nullptr) {
                entry->folder.reset();
                if (entry->fresh) Settle(*entry);
                if (entry->end.Valid()) ++watched_;
                listed_[stillListed++] = pid;
                if (!entry->fresh) {
                    if (entry->settled) continue;  // settled, and still running
                    ++unread_;
                }
                f(pid, entry->stat);
                continue;
            }
        }
        errno = 0;
        ProcStat stat;
        const bool read = ReadFresh(pid, stat);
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
