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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

#include "platform/system/linux_proc.h"
#include "platform/system/unique_fd.h"

namespace quelvo::sys {

class ProcStatReader {
public:
    // Which processes need not be read again while they run.
    using Settled = std::function<bool(const ProcStat&)>;

    // Raises the soft limit of open files toward the hard one, so that
    // every process can keep its descriptor. Kernel threads are settled.
    ProcStatReader();
    explicit ProcStatReader(Settled settled);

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
    // The main thread's scheduling policy and nice value as the latest
    // sample read them, for a process whose descriptor is still kept.
    bool SampledScheduling(pid_t pid, int& policy, long& nice) const;

    std::size_t Kept() const { return kept_.size(); }
    // How many of the kept processes are settled and no longer read.
    std::size_t SettledCount() const;
    std::size_t Budget() const { return budget_; }
    // How many samples listed /proc.
    int Listings() const { return listings_; }

private:
    struct Entry {
        pid_t pid = 0;
        UniqueFd fd;
        std::uint64_t startTicks = 0;  // as the latest sample read them
        char state = '?';
        int policy = 0;
        long nice = 0;
        UniqueFd end;  // a settled process's descriptor, readable once it ends
    };
    // Reads one process that has no kept descriptor; keeps it when there
    // is room.
    bool ReadFresh(pid_t pid, ProcStat& stat);
    const Entry* Find(pid_t pid) const;
    UniqueFd Open(pid_t pid);
    // Whether the listing of the last sample still holds but for the
    // processes that have gone since.
    bool ListingHolds();
    // Reads a kept entry unless it is settled and still runs; read tells
    // whether it was read (and stat holds what it read).
    bool Keep(Entry& entry, const std::vector<pid_t>& ended, ProcStat& stat, bool& read);
    // Watches a process just read for its end, when it is settled and
    // there is room for one more descriptor.
    void Settle(Entry& entry, const ProcStat& stat);
    // The settled processes that ended since the last call, by id.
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
    UniqueFd ends_;            // the settled processes' descriptors, watched as one
    // Entries with an end descriptor: of the sample under way while one
    // runs, of the latest one after it.
    std::size_t settledCount_ = 0;
    int samplesSinceListing_ = 0;
    int listings_ = 0;
};

}  // namespace quelvo::sys
