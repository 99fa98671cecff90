#pragma once
// Reading the stat file of every process once per sample (internal to the
// system layer). One descriptor per process stays open between samples and
// is read again with pread at offset 0, in one read: a descriptor of a
// process that has gone fails (it never reads a new process that took the
// id over) and is closed. Whatever does not fit under the descriptor limit
// is opened, read and closed each time. The listing of /proc itself is
// skipped while no process or thread was created since the last one. A
// kernel thread is read until it is known as one, and then only once it
// has ended (its process descriptor tells, all of them in one call): a
// kernel thread stays one, and its id passes to no other process while it
// runs.
// A process that has not run since its stat was last read (its processor
// clock reads as it did just before that read) is not read again: what
// only the process itself changes (its times, name, state, threads, an
// exec) stays as it was. Its parent id may change meanwhile (an orphan is
// adopted), which no sample reports. That
// clock is looked up by id, so every such process's descriptor is watched
// as well, and one that has ended is read again through its kept stat
// descriptor: its id can only have passed to another process after it
// ended. The policy and nice value are the exception, which others may
// change at any time: they count only as read by the latest sample, which
// reads them alone (one call) for a process left unread whose scheduling
// was asked for since the sample before. The policy lies far into the stat
// line: a sample parses that far only when the scheduling of any process
// was asked for since the sample before, and holds none otherwise.
// A process first read by the latest sample has its /proc folder held as
// well, until the next sample, so that its name can be read through it:
// a read through the folder fails once that process has gone, so nothing
// need be read after it to tell whether it was that process's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "platform/system/linux_proc.h"
#include "platform/system/unique_fd.h"

namespace quelvo::sys {

class ProcStatReader {
public:
    // Which processes need not be read again while they run.
    using Settled = std::function<bool(const ProcStat&)>;

    // However quiet the machine, /proc is listed again at least this
    // often: only ids wrapping around to the same newest one between two
    // samples could hide a new process from the check, and this bounds for
    // how long. A time, not a count of samples, as ids are given out in
    // time: a caller sampling back to back would otherwise list /proc every
    // few milliseconds for nothing.
    static constexpr std::chrono::nanoseconds kMostWithoutListing = std::chrono::seconds(30);

    // Raises the soft limit of open files toward the hard one, so that
    // every process can keep its descriptor. Kernel threads are settled.
    ProcStatReader();
    explicit ProcStatReader(Settled settled, std::chrono::nanoseconds mostWithoutListing = kMostWithoutListing);

    // Calls f(pid, stat) for every process of the listing whose stat file
    // reads, in increasing id order (zombies included), but for settled
    // ones read before that still run.
    void ForEach(const std::function<void(pid_t, const ProcStat&)>& f);

    // Reads one process's stat, through its kept descriptor when there is
    // one that still reads (one kept for a process that has gone fails, and
    // the file is then opened afresh for whatever process has the id now).
    // kept tells which: a kept one read the process that had the id when
    // the descriptor was opened, and it has had the id ever since.
    bool Read(pid_t pid, ProcStat& stat, bool& kept) const;

    // The start time and state the latest sample read for a process whose
    // descriptor is still kept: the process that has had the id since, if
    // it is still there at all. False for one not kept.
    bool Sampled(pid_t pid, std::uint64_t& startTicks, char& state) const;
    // The /proc folder of a process first read by the latest sample, when
    // it is held; shared, so that it outlives the next sample where need be.
    std::shared_ptr<const UniqueFd> SampledFolder(pid_t pid) const;
    // The main thread's scheduling policy and nice value as the latest
    // sample read them, for a process whose descriptor is still kept and
    // whose stat (as far as the policy) or scheduling that sample read (not
    // one it took over from an earlier read: others may have changed them
    // since). Asking marks the process: the next samples read its
    // scheduling while it is asked for each time, and every stat line they
    // read as far as the policy.
    bool SampledScheduling(pid_t pid, int& policy, long& nice) const;
    // Whether the latest sample read the process's stat file, rather than
    // reporting it from an earlier read.
    bool ReadByLatest(pid_t pid) const;

    std::size_t Kept() const { return kept_.size(); }
    // How many of the kept processes are settled and no longer read.
    std::size_t SettledCount() const;
    // How many processes the latest sample reported from an earlier read,
    // as they had not run since.
    std::size_t Unread() const { return unread_; }
    std::size_t Budget() const { return budget_; }
    // How many samples listed /proc.
    int Listings() const { return listings_; }

private:
    struct Entry {
        pid_t pid = 0;
        UniqueFd fd;
        ProcStat stat;  // as last read
        // The process's run time in ns, read just before stat was; -1 when
        // unknown, or when it cannot tell for this process.
        std::int64_t runTime = -1;
        std::int64_t runTimeNow = -1;  // as the sample under way read it
        bool fresh = false;            // stat was read by the latest sample
        // Policy and nice as read alone by the sample under way, and
        // whether it did, for one not read whose scheduling was asked for.
        int policyNow = 0;
        int niceNow = 0;
        bool schedulingNow = false;
        bool schedulingFresh = false;  // the latest sample read policy and nice
        mutable bool asked = false;    // scheduling asked for since the latest sample
        bool settled = false;          // not read again until it ends
        UniqueFd end;  // the process's descriptor, readable once it ends
        std::shared_ptr<const UniqueFd> folder;  // for one first read by the latest sample
    };
    // Reads one process that has no kept descriptor; keeps it when there
    // is room.
    bool ReadFresh(pid_t pid, ProcStat& stat);
    const Entry* Find(pid_t pid) const;
    // Opens a process's stat file, through its folder where there is room
    // to hold that too (folder is then its descriptor).
    UniqueFd Open(pid_t pid, UniqueFd& folder);
    // Descriptors the sample under way holds, weighed against budget_.
    std::size_t Held() const { return next_.size() + watched_ + folders_; }
    // Whether the listing of the last sample still holds but for the
    // processes that have gone since.
    bool ListingHolds();
    // Reads a kept entry unless it is settled or has not run, and still
    // runs; false when it is gone.
    bool Keep(Entry& entry, const std::vector<pid_t>& ended);
    // Watches a kept process for its end, when there is room for one more
    // descriptor; the descriptor is made for whatever has the id now.
    bool Watch(Entry& entry);
    // Watches a process just read that is settled, for its end only.
    void Settle(Entry& entry);
    // Watches a process about to be read again, and reads its run time
    // before, so that later samples can tell whether it ran since.
    void WatchRunTime(Entry& entry);
    // Reads the run time of every kept process that is watched and not
    // settled, and the scheduling of those asked for that have not run,
    // each before the ends are taken.
    void ReadRunTimes();
    // The watched processes that ended since they were watched, by id.
    std::vector<pid_t> Ended();

    std::vector<Entry> kept_;  // by increasing id
    std::vector<Entry> next_;  // the kept descriptors of the sample under way
    std::vector<pid_t> listed_;  // by increasing id
    std::size_t budget_ = 0;
    // The newest id the kernel gave out, as it stood before the last listing;
    // -1 when unknown.
    long newest_ = -1;
    UniqueFd loadavg_;         // where the newest id is read; none when it is not ours
    Settled settled_;
    UniqueFd ends_;            // the watched processes' descriptors, as one
    // Whether ids of the listing are those of this process's pid namespace,
    // which the run-time clocks are looked up in.
    bool ownIds_ = false;
    // Entries with an end descriptor: of the sample under way while one
    // runs, of the latest one after it.
    std::size_t watched_ = 0;
    std::size_t folders_ = 0;  // held by entries of the sample under way
    std::size_t unread_ = 0;
    std::int64_t mostNsWithoutListing_ = 0;
    // Whether any scheduling was asked for since the latest sample, and so
    // how far the sample under way parses each stat line.
    mutable bool schedulingAsked_ = false;
    int lastField_ = kStartTimeField;
    std::int64_t listedAt_ = 0;  // when /proc was last listed, monotonic ns
    int listings_ = 0;
};

}  // namespace quelvo::sys
