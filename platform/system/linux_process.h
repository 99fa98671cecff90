#pragma once
// Process handles of the Linux backend (internal to the system layer).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/system/backend.h"
#include "platform/system/unique_fd.h"

namespace quelvo::sys {

// The record of lowered processes (see SystemBackend::AdoptPriorityJournal)
// in the file at path. afterAbruptEnd: the last run of this program was
// killed or crashed, so a missing record is one that was removed since.
// markHeld, when given, marks the program's lock as held by a run; until
// it has once, the record counts as not written.
// folder, when given, is the folder at the path's place, opened then: the
// record is written only through it, and only while the path names it.
JournalAdoption AdoptLinuxPriorityJournal(const std::string& path, bool afterAbruptEnd,
                                          std::function<bool()> markHeld = {}, UniqueFd folder = {});
// Moves an unusable file of the state folder out of the way under a name
// of its own (".unusable", then ".unusable.2" and so on), never over
// another file; the new name, or "" when it had to stay.
std::string SetAsideUnusable(const std::string& path);
// Keeps a record where there is no place for one: every change it would
// have to hold is refused, and why says why.
JournalAdoption KeepNoLinuxPriorityJournal(const std::string& why);
// Writes the record again when it could not be written last time, or when
// it is no longer at its place (removed, its folder too perhaps, or its
// folder replaced); why it still cannot be, "" once it is written (or none
// is kept).
std::string RetryLinuxPriorityJournal();
// The record goes to a folder made again (or put) at its place, opened
// now; the next retry writes it there.
void MoveLinuxPriorityJournal(const std::string& path, UniqueFd folder);
// Another run keeps the record now: this one writes and removes nothing
// any more, and refuses every class the record would have to hold.
void DropLinuxPriorityJournal(const std::string& why);
// Whether the record written stands where a later run looks for it (true
// when none is kept).
bool LinuxPriorityJournalInPlace();
void CloseLinuxPriorityJournal();
// A record's text as a later run reads it: what it holds, written again in
// the record's own form, and the count of lines it could not read.
int ReadPriorityJournalText(const std::string& text, std::string& written);

struct ProcStat;
// Reads the stat of whatever process has the id now; false when none has.
// held: the process read has had the id since before the call.
using StatRead = std::function<bool(pid_t pid, ProcStat& stat, bool& held)>;

// The start time and state the latest sample read for the process that has
// had the id since (when it is still there at all), and that process's
// /proc folder where the sampler holds it (else null); false when the
// sampler holds no such process.
using SampledStat = std::function<bool(pid_t pid, std::uint64_t& startTicks, char& state,
                                       std::shared_ptr<const UniqueFd>& folder)>;

// Opens a process by id with the rights asked for (see OpenProcess);
// readStat, when given, stands for reading its stat file. A request for
// every right on a process the sampler holds opens nothing and reads
// nothing: the handle stands for the process sampled, and every use of it
// finds out whether that one is still there.
DWORD OpenLinuxProcess(DWORD pid, DWORD access, std::unique_ptr<ProcessHandleState>& handle,
                       const StatRead& readStat = {}, const SampledStat& sampled = {});
// The class a handle of that process would read (see ReadPriorityClass).
DWORD ReadLinuxPriorityClass(DWORD pid, DWORD& priorityClass);

}  // namespace quelvo::sys
