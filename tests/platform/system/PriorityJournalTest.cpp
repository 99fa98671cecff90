// The record of lowered processes on the real system: written as a process
// is lowered, and given back by a later run after this one died, unless
// someone else changed the process since.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/system/backend.h"
#include "platform/system/linux_process.h"
#include "platform/system/winbase.h"
#include "tests/common/FileKinds.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/system/child_process.h"

namespace {

using namespace quelvo;
using test::Child;
using test::HelperPath;

bool MayRaisePriorities()
{
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 40);
}

int NiceOf(pid_t tid)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nice : 99;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a record holds with nothing lowered: the line every record begins with.
std::string EmptyRecord()
{
    std::string written;
    sys::ReadPriorityJournalText("", written);
    return written;
}

void Lower(pid_t pid, DWORD priorityClass)
{
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(SetPriorityClass(process, priorityClass));
    CloseHandle(process);
}

class PriorityJournal : public testing::Test {
protected:
    void SetUp() override
    {
        if (!MayRaisePriorities()) GTEST_SKIP() << "giving a nice value back needs CAP_SYS_NICE";
        // Children inherit this thread's nice: a run under nice would start
        // them lowered already, so lowering them would record nothing.
        startedNice_ = NiceOf(0);
        setpriority(PRIO_PROCESS, 0, 0);
        const char* saved = std::getenv("XDG_STATE_HOME");
        if (saved != nullptr) saved_ = saved;
        hadSaved_ = saved != nullptr;
        setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
        char host[256] = {};
        gethostname(host, sizeof(host) - 1);
        host_ = host;
        file_ = state_.File("quelvo/lowered@") + host_;
    }
    void TearDown() override
    {
        sys::ClosePriorityJournal();
        if (startedNice_ != 99) setpriority(PRIO_PROCESS, 0, startedNice_);
        if (hadSaved_) setenv("XDG_STATE_HOME", saved_.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }
    // This run dies: the file stays as it was, and the next run adopts it.
    int DieAndAdoptAgain()
    {
        const std::string left = Read(file_);
        sys::ClosePriorityJournal();
        std::ofstream(file_, std::ios::binary) << left;
        return sys::AdoptPriorityJournal().restored;
    }

    // The lock file of a run that holds the mutex of that name.
    std::string LockOf(const std::string& name) const { return state_.File("quelvo/mutex." + name + "@") + host_; }
    // Whether the record lists the process.
    bool Lists(pid_t pid) const { return Read(file_).find("\n" + std::to_string(pid) + " ") != std::string::npos; }

    TempFolder state_;
    std::string host_;
    std::string file_;

private:
    std::string saved_;
    bool hadSaved_ = false;
    int startedNice_ = 99;
};

TEST_F(PriorityJournal, ALaterRunGivesBackEveryThreadsNice)
{
    ASSERT_EQ(sys::AdoptPriorityJournal().restored, 0);
    EXPECT_EQ(Read(file_), EmptyRecord());
    Child child({HelperPath(), "nices", "0", "3", "1", "4"});
    std::map<pid_t, int> expected;
    for (std::string line = child.ReadLine(); line != "ready"; line = child.ReadLine()) {
        ASSERT_FALSE(line.empty());
        std::istringstream in(line);
        int tid = 0;
        int nice = 0;
        in >> tid >> nice;
        expected[tid] = nice;
    }
    Lower(child.Pid(), IDLE_PRIORITY_CLASS);
    EXPECT_EQ(Read(file_).rfind(EmptyRecord() + std::to_string(child.Pid()) + " ", 0), 0u) << Read(file_);
    for (const auto& [tid, nice] : expected) ASSERT_EQ(NiceOf(tid), 19);

    EXPECT_EQ(DieAndAdoptAgain(), 1);
    for (const auto& [tid, nice] : expected) EXPECT_EQ(NiceOf(tid), nice) << "thread " << tid;
    EXPECT_EQ(Read(file_), EmptyRecord()) << "the entries go once handled";
}

TEST_F(PriorityJournal, AProcessChangedSinceOrGoneIsLeftAlone)
{
    ASSERT_EQ(sys::AdoptPriorityJournal().restored, 0);
    Child changed({HelperPath(), "sleep"});
    Child reniced({HelperPath(), "sleep"});
    Child gone({HelperPath(), "sleep"});
    Lower(changed.Pid(), IDLE_PRIORITY_CLASS);
    Lower(reniced.Pid(), IDLE_PRIORITY_CLASS);
    Lower(gone.Pid(), BELOW_NORMAL_PRIORITY_CLASS);
    // Someone else's choices: another class, and another nice value that
    // is still of the class this program set.
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(changed.Pid()), 5), 0);
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(reniced.Pid()), 16), 0);
    gone.Kill();
    // Lines this program never writes are skipped, not trusted.
    {
        std::ofstream(file_, std::ios::app) << "garbage\n-1 2 3 4 -\n1 1 64 32 - 1:-99\n99999999999 0 64 32 -\n";
    }
    EXPECT_EQ(DieAndAdoptAgain(), 0);
    EXPECT_EQ(NiceOf(changed.Pid()), 5);
    EXPECT_EQ(NiceOf(reniced.Pid()), 16);
    EXPECT_EQ(Read(file_), EmptyRecord());
}

TEST_F(PriorityJournal, ARecordThatCannotBeUsedIsSetAsideAndSaidWithItsName)
{
    using namespace quelvo::test;
    using namespace std::chrono_literals;
    // A line as this program writes it, of a process that is not there.
    const std::string valid = "2147483647 1 64 32 -\n";
    const std::string aside = file_ + ".unusable";
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        sys::ClosePriorityJournal();
        const PlacedFile record(kind, file_, state_.File("outside"), valid, 4u << 20);
        sys::JournalAdoption adopted;
        {
            const HangWatch watch(std::string("adopting a record that is a ") + name, 20s);
            const WithoutFileOverride asAnyone;
            adopted = sys::AdoptPriorityJournal();
        }
        EXPECT_EQ(adopted.restored, 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file_)));
        EXPECT_EQ(Read(file_), EmptyRecord()) << "a record is kept from now on";
        if (kind == FileKind::Regular) {
            EXPECT_EQ(adopted.problem, "");
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
        } else {
            EXPECT_EQ(adopted.problem.rfind("the record of lowered processes " + file_ + " cannot be used (", 0), 0u)
                << adopted.problem;
            EXPECT_NE(adopted.problem.find("it is kept as " + aside + ": "), std::string::npos) << adopted.problem;
            EXPECT_TRUE(record.KeptAt(aside)) << "byte for byte, for the user to read";
        }
        EXPECT_TRUE(record.OutsideKept());
        std::filesystem::remove_all(aside);
    }
    // A second unusable record does not take the place of the first.
    sys::ClosePriorityJournal();
    std::ofstream(aside) << "first";
    std::ofstream(file_) << "second";
    EXPECT_NE(sys::AdoptPriorityJournal().problem.find("it is kept as " + aside + ".2: "), std::string::npos);
    EXPECT_EQ(Read(aside), "first");
    EXPECT_EQ(Read(aside + ".2"), "second");
}

// Only the end of a run removes the record. Missing although the last run
// that held the program's lock was killed, it was removed since; empty, it
// was emptied since (every record begins with a line of its own): both
// said, with the file's name. After a regular end, or with no run before,
// a missing record is the normal case.
TEST_F(PriorityJournal, ARecordRemovedOrEmptiedAfterAKilledRunIsSaid)
{
    const std::string gone = "the record of lowered processes " + file_ +
                             " is gone, though the last run was killed or crashed: processes it lowered may stay lowered";
    const std::string emptied = "the record of lowered processes " + file_ +
                                " is empty, though the last run did not end the regular way: processes it lowered "
                                "may stay lowered";
    struct Case {
        const char* what;
        bool runBefore;
        bool killed;
        std::optional<std::string> left;  // the record the run left; none when removed
        std::string said;
    };
    const Case cases[] = {
        {"no run before", false, false, {}, ""},
        {"after a regular end", true, false, {}, ""},
        {"after a kill, with the record left", true, true, EmptyRecord(), ""},
        {"after a kill, with the record removed", true, true, {}, gone},
        {"after a kill, with the record emptied", true, true, "", emptied},
        {"an empty record of no run at all", false, false, "", emptied},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lock = "QuelvoJournalTest" + std::to_string(++round);  // each case's own
        if (c.runBefore) {
            Child before({HelperPath(), "mutex", lock});
            ASSERT_EQ(before.ReadLine(), "0");
            if (c.killed) {
                before.Kill();
            } else {
                before.CloseInput();
                ASSERT_TRUE(before.WaitForExit());
            }
        }
        sys::ClosePriorityJournal();  // no record
        if (c.left) std::ofstream(file_, std::ios::binary) << *c.left;
        HANDLE mutex = CreateMutexA(nullptr, FALSE, lock.c_str());
        ASSERT_NE(mutex, nullptr);
        const sys::JournalAdoption adopted = sys::AdoptPriorityJournal();
        CloseHandle(mutex);
        EXPECT_EQ(adopted.problem, c.said);
        EXPECT_EQ(adopted.notKept, "");
    }
}

// The program's lock in the state folder is marked held while a run has it
// and emptied at a regular end: only a regular file of its own is used so.
// Whatever else stands there (a second name of another file, a link, a
// pipe, a folder) is neither written nor opened: it is moved aside, kept
// byte for byte, a lock of its own takes its place, and the adoption of
// the record says so, naming both.
TEST_F(PriorityJournal, ALockThatIsNotAFileOfItsOwnIsSetAsideAndSaid)
{
    using namespace quelvo::test;
    using namespace std::chrono_literals;
    const std::string name = "QuelvoLockKinds";
    const std::string path = LockOf(name);
    const std::string aside = path + ".unusable";
    std::filesystem::create_directories(state_.File("quelvo"));
    for (const auto& [kind, what] : AllFileKinds()) {
        SCOPED_TRACE(what);
        const PlacedFile lock(kind, path, state_.File("outside"), "mine\n", 64);
        sys::JournalAdoption adopted;
        HANDLE mutex = nullptr;
        {
            const HangWatch watch(std::string("taking a lock that is a ") + what, 20s);
            const WithoutFileOverride asAnyone;
            mutex = CreateMutexA(nullptr, FALSE, name.c_str());
            adopted = sys::AdoptPriorityJournal();
        }
        ASSERT_NE(mutex, nullptr);
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        const bool refused = kind == FileKind::LinkToFile || kind == FileKind::HardLink ||
                             kind == FileKind::LinkToDevice || kind == FileKind::DanglingLink ||
                             kind == FileKind::Fifo || kind == FileKind::Directory;
        if (refused) {
            EXPECT_EQ(adopted.lockProblem.rfind("the lock " + path + " cannot be used (", 0), 0u) << adopted.lockProblem;
            EXPECT_NE(adopted.lockProblem.find("; it is kept as " + aside + ", and a lock of its own takes its place"),
                      std::string::npos)
                << adopted.lockProblem;
            EXPECT_TRUE(lock.KeptAt(aside)) << "byte for byte";
            if (kind == FileKind::HardLink) {
                EXPECT_NE(adopted.lockProblem.find("(a file with 2 names (a hard link))"), std::string::npos)
                    << adopted.lockProblem;
            }
            // The lock of its own, taken.
            struct stat st{};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_nlink, 1u);
            const int again = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0) << "not held";
            close(again);
        } else {
            EXPECT_EQ(adopted.lockProblem, "");
        }
        EXPECT_TRUE(lock.OutsideKept());
        CloseHandle(mutex);
        sys::ClosePriorityJournal();
        std::filesystem::remove_all(aside);
        std::filesystem::remove_all(path);
    }
}

// A state folder removed while a run keeps its record there is made again
// at the next try, as at the start: the record at once, listing what is
// lowered, and the run's lock, held and marked, so that a later run still
// knows whether this one ended the regular way.
TEST_F(PriorityJournal, AStateFolderRemovedMeanwhileIsMadeAgainWithTheRecordAndTheLock)
{
    const std::string name = "QuelvoFolderRemoved";
    const std::string lock = LockOf(name);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(sys::AdoptPriorityJournal().notKept, "");
    Child lowered({HelperPath(), "sleep"});
    Lower(lowered.Pid(), IDLE_PRIORITY_CLASS);
    ASSERT_TRUE(Lists(lowered.Pid())) << Read(file_);
    std::filesystem::remove_all(state_.File("quelvo"));
    EXPECT_EQ(sys::RetryPriorityJournal().notKept, "");
    EXPECT_TRUE(Lists(lowered.Pid())) << Read(file_);
    EXPECT_EQ(Read(lock), "held\n");
    const int other = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is held again";
    close(other);
    // A regular end empties the lock made again.
    CloseHandle(mutex);
    EXPECT_EQ(Read(lock), "");
    Lower(lowered.Pid(), NORMAL_PRIORITY_CLASS);
}

// A lock removed while a run holds it is taken again at the next try,
// marked held, so a run of another session still finds it held; when
// another run took it first, this one is told so, leaves the record to
// that run (neither writes nor removes it again) and refuses to lower.
TEST_F(PriorityJournal, ALockRemovedMeanwhileIsTakenAgainOrLeftToTheRunThatTookIt)
{
    const std::string name = "QuelvoLockRemoved";
    const std::string lock = LockOf(name);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(sys::AdoptPriorityJournal().notKept, "");
    Child lowered({HelperPath(), "sleep"});
    Child refused({HelperPath(), "sleep"});
    Lower(lowered.Pid(), IDLE_PRIORITY_CLASS);
    const auto heldByAnother = [&lock] {
        const int other = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = other >= 0 && flock(other, LOCK_EX | LOCK_NB) != 0;
        if (other >= 0) close(other);
        return held;
    };

    std::filesystem::remove(lock);
    sys::JournalAdoption retried = sys::RetryPriorityJournal();
    EXPECT_EQ(retried.notKept, "");
    EXPECT_EQ(retried.otherRun, "");
    EXPECT_FALSE(retried.giveBack);
    EXPECT_EQ(Read(lock), "held\n");
    EXPECT_TRUE(heldByAnother()) << "taken again";

    // Removed again, and another run takes it before this one tries.
    std::filesystem::remove(lock);
    const int theirs = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(theirs, LOCK_EX | LOCK_NB), 0);
    std::ofstream(file_, std::ios::binary) << EmptyRecord();  // the other run's record
    retried = sys::RetryPriorityJournal();
    EXPECT_EQ(retried.otherRun.rfind("another run of this program took the lock " + lock + " this run held", 0), 0u)
        << retried.otherRun;
    EXPECT_EQ(retried.notKept, retried.otherRun);
    EXPECT_TRUE(retried.giveBack);
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(refused.Pid()));
    ASSERT_NE(process, nullptr);
    EXPECT_FALSE(SetPriorityClass(process, IDLE_PRIORITY_CLASS)) << "nothing is lowered without a record";
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    CloseHandle(process);
    Lower(lowered.Pid(), NORMAL_PRIORITY_CLASS);  // giving back needs none
    EXPECT_EQ(NiceOf(lowered.Pid()), 0);
    sys::ClosePriorityJournal();
    CloseHandle(mutex);
    EXPECT_EQ(Read(file_), EmptyRecord()) << "the other run's record is left as it is";
    EXPECT_EQ(Read(lock), "") << "never marked by this run";
    close(theirs);
}

// A state folder replaced by a link while a run keeps its record there (the
// folder moved elsewhere and linked back, or a link to another folder) is
// never written through: the record is not kept, which the retry says, and
// it is no longer where a later run looks (which refuses the link), so
// the run is told to give back what it lowered. Nothing is lowered
// meanwhile; nothing behind the link is written or removed. Once a folder
// can be made at its place again, the record and the lock go there.
TEST_F(PriorityJournal, AStateFolderThatBecameALinkIsNeverWrittenThrough)
{
    const std::string name = "QuelvoFolderLinked";
    const std::string folder = state_.File("quelvo");
    const std::string lock = LockOf(name);
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved and linked back" : "a link to another folder");
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_NE(mutex, nullptr);
        ASSERT_EQ(sys::AdoptPriorityJournal().notKept, "");
        Child lowered({HelperPath(), "sleep"});
        Child refused({HelperPath(), "sleep"});
        Lower(lowered.Pid(), IDLE_PRIORITY_CLASS);
        const std::string target = state_.File(moved ? "moved" : "another");
        if (moved) {
            std::filesystem::rename(folder, target);
        } else {
            std::filesystem::create_directory(target);
            std::filesystem::remove_all(folder);
        }
        std::filesystem::create_directory_symlink(target, folder);
        const auto listing = [&target] {
            std::map<std::string, std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(target))
                if (entry.is_regular_file()) files[entry.path().filename().string()] = Read(entry.path().string());
            return files;
        };
        const auto before = listing();

        const sys::JournalAdoption retried = sys::RetryPriorityJournal();
        EXPECT_NE(retried.notKept.find("(its folder " + folder + " is a symbolic link now)"), std::string::npos)
            << retried.notKept;
        EXPECT_TRUE(retried.giveBack);
        EXPECT_EQ(retried.otherRun, "");
        HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(refused.Pid()));
        ASSERT_NE(process, nullptr);
        EXPECT_FALSE(SetPriorityClass(process, IDLE_PRIORITY_CLASS));
        EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
        CloseHandle(process);
        Lower(lowered.Pid(), NORMAL_PRIORITY_CLASS);
        EXPECT_EQ(NiceOf(lowered.Pid()), 0);
        EXPECT_EQ(listing(), before) << "nothing written behind the link";

        // The link gone: a folder of its own again, with the record and the lock.
        std::filesystem::remove(folder);
        const sys::JournalAdoption again = sys::RetryPriorityJournal();
        EXPECT_EQ(again.notKept, "");
        EXPECT_FALSE(again.giveBack);
        EXPECT_EQ(Read(file_), EmptyRecord());
        EXPECT_EQ(Read(lock), "held\n");
        sys::ClosePriorityJournal();
        CloseHandle(mutex);
        EXPECT_EQ(listing(), before) << "nothing removed behind the link";
        std::filesystem::remove_all(target);
    }
}

// A record that cannot be written (a read-only or full state folder) keeps
// every class from being given that it would have to hold: nothing is
// lowered that a later run could not give back. Giving back needs no
// record; once the record is written again, lowering works again.
TEST_F(PriorityJournal, NothingIsLoweredWhileTheRecordCannotBeWritten)
{
    ASSERT_EQ(sys::AdoptPriorityJournal().notKept, "");
    Child lowered({HelperPath(), "sleep"});
    Child refused({HelperPath(), "sleep"});
    Lower(lowered.Pid(), IDLE_PRIORITY_CLASS);
    const std::string folder = state_.File("quelvo");
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    {
        const test::WithoutFileOverride asAnyone;
        HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(refused.Pid()));
        ASSERT_NE(process, nullptr);
        EXPECT_FALSE(SetPriorityClass(process, IDLE_PRIORITY_CLASS));
        EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
        CloseHandle(process);
        EXPECT_EQ(NiceOf(refused.Pid()), 0);
        const std::string notKept = sys::RetryPriorityJournal().notKept;
        EXPECT_EQ(notKept.rfind("the record of lowered processes " + file_ + " cannot be written (", 0), 0u) << notKept;
        // Giving back needs no record.
        Lower(lowered.Pid(), NORMAL_PRIORITY_CLASS);
        EXPECT_EQ(NiceOf(lowered.Pid()), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(sys::RetryPriorityJournal().notKept, "");
    Lower(refused.Pid(), IDLE_PRIORITY_CLASS);
    EXPECT_EQ(NiceOf(refused.Pid()), 19);
    EXPECT_TRUE(Lists(refused.Pid())) << Read(file_);
}

}  // namespace
