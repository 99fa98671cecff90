// The process table, sampling, priorities and rule actions on the scripted
// system.

#include "tests/engine/WatcherFixture.h"

#include <cmath>

#include "platform/system/registry.h"
#include "platform/system/winbase.h"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// A parameterised case's test name from its description.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // holds for bytes above 127.
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// ---- Arithmetic --------------------------------------------------------------

// Feeds one record a counter series one second apart and reports the sample
// at which the smoothed use first crosses a bound.
struct SmoothingCase {
    const char* what;
    double start;           // smoothed use before the series
    int startUse;           // instantaneous use before the series
    int loadPercent;        // of one processor, per second
    int processors;
    // True when the smoothed use climbs past the bound, false when it sinks below it; this picks
    // the comparison in the loop.
    bool rising;
    double bound;
    int crossingSample;
    double valueThere;
};

// Each sample keeps 0.8 of the old smoothed use and adds 0.2 of the new use. Rising from 0 under
// full load gives 100 * (1 - 0.8^n): 67.23 at sample 5 and 73.79 at sample 6, the first above 70.
// Falling from 100 gives 100 * 0.8^n: 8.59 at sample 11 and 6.87 at sample 12, the first below 8.
TEST(Smoothing, CrossesTheThresholdsWhereExpected)
{
    const SmoothingCase cases[] = {
        {"0 then 100s crosses 70", 0.0, 0, 100, 1, true, 70.0, 6, 73.79},
        {"100 then 0s falls below 8", 100.0, 100, 0, 1, false, 8.0, 12, 6.87},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessObject r;
        r.UpdateCpu(0, 0, 0.8, c.processors);  // first reading only stores
        // The starting values go in after the first reading, so that the next call is the first to
        // smooth them.
        r.SmoothedCpuUse = c.start;
        r.CpuUse = c.startUse;
        std::int64_t value = 0;
        // Zero means not crossed yet. It ends the loop at the first crossing, and if 30 samples
        // pass without one it stays 0 and the comparison below fails.
        int crossed = 0;
        for (int s = 1; s <= 30 && crossed == 0; ++s) {
            // One second is 10,000,000 units of 100 ns, so one percent of a processor is 100,000
            // units. The value accumulates because UpdateCpu takes a running counter and works
            // with differences.
            value += c.loadPercent * 100000LL;  // 100 ns units per second at that load
            r.UpdateCpu(value, s * 10000000LL, 0.8, c.processors);
            if (c.rising ? r.SmoothedCpuUse > c.bound : r.SmoothedCpuUse < c.bound) {
                crossed = s;
                EXPECT_NEAR(r.SmoothedCpuUse, c.valueThere, 0.005);
            }
        }
        EXPECT_EQ(crossed, c.crossingSample);
    }
}

// Use is 100 * dV / dT / processors cut to a whole number, and the smoothed value is factor *
// before + (1 - factor) * use. With one of two processors busy that is 50, then 0.2 * 50 = 10.
TEST(Smoothing, SingleSteps)
{
    struct Case {
        const char* what;
        // Steps of counter and clock between the two readings, both in units of 100 ns.
        std::int64_t dV;
        std::int64_t dT;
        int processors;
        double factor;
        int before;
        double smoothedBefore;
        int use;
        double smoothed;
    };
    // With dT 0 there is nothing to divide by, so the earlier use of 40 stands and still feeds the
    // smoothing: 0.2 * 40 = 8. A step of 9999 units in a second is 0.09999 percent and becomes 0.
    // The absurd step would not fit an int and is held at 2147483647.
    const Case cases[] = {
        {"two processors, one busy", 10000000, 10000000, 2, 0.8, 0, 0.0, 50, 10.0},
        {"dT 0 keeps the use, still smooths", 5000000, 0, 1, 0.8, 40, 0.0, 40, 8.0},
        {"counter went back: negative", -5000000, 10000000, 1, 0.8, 0, 0.0, -50, -10.0},
        {"smoothing 0 follows the instant", 3000000, 10000000, 1, 0.0, 0, 55.0, 30, 30.0},
        {"truncated toward zero", 9999, 10000000, 1, 0.0, 0, 0.0, 0, 0.0},
        {"no processors counts as one", 10000000, 10000000, 0, 0.0, 0, 0.0, 100, 100.0},
        {"absurd step is held at the edge", INT64_C(9000000000000000000), 1, 1, 0.0, 0, 0.0, 2147483647,
         2147483647.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessObject r;
        // The first reading starts at time 1000, not 0, which shows that the difference between
        // readings counts and not the absolute time. It must leave both uses at 0, as there is
        // nothing to compare it with yet.
        r.UpdateCpu(0, 1000, c.factor, c.processors);
        EXPECT_EQ(r.CpuUse, 0);
        EXPECT_EQ(r.SmoothedCpuUse, 0.0);
        r.CpuUse = c.before;
        r.SmoothedCpuUse = c.smoothedBefore;
        r.UpdateCpu(c.dV, 1000 + c.dT, c.factor, c.processors);
        EXPECT_EQ(r.CpuUse, c.use);
        EXPECT_NEAR(r.SmoothedCpuUse, c.smoothed, 1e-9);
        // Both readings count as samples, the one with dT 0 as well.
        EXPECT_EQ(r.SampleCount, 2);
    }
}

// The subtraction of two 64-bit readings can itself exceed 64 bits: from INT64_MIN to INT64_MAX is
// 2^64 - 1. Signed overflow is undefined in C++, so the results here hold only if the differences
// are taken in a wider or otherwise guarded way.
TEST(Smoothing, DamagedCountersAtTheEdgesDoNotOverflow)
{
    constexpr std::int64_t kMin = INT64_MIN;
    constexpr std::int64_t kMax = INT64_MAX;
    struct Case {
        const char* what;
        std::int64_t value0, time0, value1, time1;
        int use;
    };
    // When both steps are 2^64 - 1 their ratio is 1 and the use is 100. A huge value step over one
    // unit of time is held at the int limit, and 10 units over a huge time step cut down to 0.
    const Case cases[] = {
        {"both steps beyond 64 bits", kMin, kMin, kMax, kMax, 100},
        {"value step beyond 64 bits", kMin, 0, kMax, 1, 2147483647},
        {"time step beyond 64 bits", 0, kMin, 10, kMax, 0},
        {"time going back beyond 64 bits", 0, kMax, 10, kMin, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessObject r;
        // Smoothing 0 and one processor leave the bare quotient, so a wrong difference shows
        // directly in CpuUse.
        r.UpdateCpu(c.value0, c.time0, 0.0, 1);
        r.UpdateCpu(c.value1, c.time1, 0.0, 1);
        EXPECT_EQ(r.CpuUse, c.use);
    }
}

// The bucket is (id / 2) % count in whole numbers, so an even id and the odd one after it share a
// bucket: 600 and 601 both give 300 % 300 = 0, while 599 gives 299.
TEST(HashTable, BucketIsHalfTheIdModuloTheCount)
{
    ZqSuperSimpleHashTable<int, unsigned long, ZqHashFunctionT_DIV2> table;
    // Before Resize there are no buckets, and a lookup must return null instead of dividing by a
    // count of zero.
    EXPECT_EQ(table.Bucket(5), nullptr);
    table.Resize(300);
    EXPECT_EQ(table.BucketCount(), 300u);
    const std::pair<unsigned long, std::size_t> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {599, 299}, {600, 0}, {601, 0}, {4294967295ul, (4294967295ul / 2) % 300}};
    for (const auto& [key, bucket] : cases)
        EXPECT_EQ(table.BucketIndex(key), bucket) << key;
    int a = 1;
    // The table holds pointers, so the int must outlive its entry. Ids 600 and 1 both fall in
    // bucket 0, which is why an entry added through one is found through the other; callers must
    // compare the id themselves.
    table.Bucket(600)->push_back(&a);
    EXPECT_EQ(table.Bucket(1)->size(), 1u);
    // Clear takes the buckets away along with their entries, so the table is back in its state
    // before Resize and needs another one before use.
    table.Clear();
    EXPECT_EQ(table.BucketCount(), 0u);
    EXPECT_EQ(table.Bucket(600), nullptr);
}

// ---- Enumeration and naming -----------------------------------------------

class Enumeration : public WatcherFixture {};

// A process that refuses PROCESS_VM_READ is left out entirely, so four are added and three
// recorded. The priority class is read during the scan, and a name found properly leaves no
// retries open.
TEST_F(Enumeration, ScanAddsEveryProcessWithItsBaseNameAndClass)
{
    Add(100, "a.exe");
    Add(7, "b").priorityClass = HIGH_PRIORITY_CLASS;
    fake.AddProcess(300, "/x/y/" + std::string(400, 'L'));  // longer than the old path limit
    Add(301, "hidden").deniedAccess = PROCESS_VM_READ;    // cannot be read: not in a scan
    ASSERT_TRUE(W().ScanProcesses());
    std::vector<std::pair<DWORD, std::string>> got;
    for (const auto& r : W().Processes())
        got.emplace_back(r->Pid, r->Name);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(W().FindProcess(7)->PriorityClass, HIGH_PRIORITY_CLASS);
    EXPECT_EQ(W().FindProcess(100)->Name, "a.exe");
    EXPECT_EQ(W().FindProcess(300)->Name, std::string(400, 'L'));
    EXPECT_EQ(W().FindProcess(301), nullptr);
    EXPECT_EQ(W().FindProcess(100)->NameRetries, 0);
    // The list of records and the lookup by id must lead to the same objects, not to equal copies.
    for (const auto& r : W().Processes())
        EXPECT_EQ(W().FindProcess(r->Pid), r.get());
}

TEST_F(Enumeration, ManyProcesses)
{
    // Ids run from 2 to 1501, so both the last id and the count of 1500 would show a scan cut
    // short by a fixed-size buffer.
    for (DWORD pid = 2; pid < 2 + 1500; ++pid)
        Add(pid, "p" + std::to_string(pid));
    ASSERT_TRUE(W().ScanProcesses());
    EXPECT_EQ(W().Processes().size(), 1500u);
    EXPECT_EQ(W().FindProcess(1501)->Name, "p1501");
    EXPECT_EQ(W().FindPidByName("p1400"), 1400u);
}

TEST_F(Enumeration, ScanTwiceAddsNothingTwice)
{
    Add(10, "a");
    W().ScanProcesses();
    W().ScanProcesses();
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
}

// The comparison is case-sensitive and covers the whole name: the two spellings before id 12 are
// passed over, and a prefix finds nothing. Of two equal names the first one listed wins. Zero
// stands for not found, and an empty name gives it too.
TEST_F(Enumeration, FindPidByNameIsExact)
{
    Add(10, "QuelvoConfigurator.EXE");
    Add(11, "quelvoconfigurator.exe");
    Add(12, "QuelvoConfigurator.exe");
    Add(13, "QuelvoConfigurator.exe");
    EXPECT_EQ(W().FindPidByName("QuelvoConfigurator.exe"), 12u);
    EXPECT_EQ(W().FindPidByName("Quelvo"), 0u);
    EXPECT_EQ(W().FindPidByName(""), 0u);
}

TEST_F(Enumeration, FindWindowOfPidTakesTheFirstWindow)
{
    Add(10, "a");
    Add(11, "b");
    // Another process's window comes first, so the search has to check the owner and cannot just
    // return the first window it meets.
    fake.AddWindow(11);
    const HWND first = fake.AddWindow(10);
    fake.AddWindow(10);
    EXPECT_EQ(W().FindWindowOfPid(10), first);
    EXPECT_EQ(W().FindWindowOfPid(12), nullptr);
}

TEST_F(Enumeration, ProcessNamesAndTheirFailures)
{
    Add(10, "tool.exe");
    fake.AddProcess(11, "/usr/lib/very-long-daemon-name").pathReadable = false;
    Add(12, "locked").deniedAccess = PROCESS_VM_READ;  // not in a scan, yet named
    // Built directly and not through the fixture, so that the state before LoadLibraries can be
    // seen.
    CPSAPIT_ProcessWatcher e;
    // The junk shows that a failure overwrites the output: with "failed0" while the libraries are
    // not loaded, and with an empty string for an id that does not exist.
    std::string name = "junk";
    EXPECT_FALSE(e.GetProcessName(10, name));
    EXPECT_EQ(name, "failed0");  // libraries not loaded
    ASSERT_TRUE(e.LoadLibraries());
    EXPECT_TRUE(e.GetProcessName(10, name));
    EXPECT_EQ(name, "tool.exe");
    EXPECT_TRUE(e.GetProcessName(11, name));
    EXPECT_EQ(name, "very-long-daemo");  // the short name of the system
    EXPECT_TRUE(e.GetProcessName(12, name));
    EXPECT_EQ(name, "locked");
    // The lookup by name goes through processes that can be read, as a scan does, so this one is
    // not found although its name can be had by id.
    EXPECT_EQ(e.FindPidByName("locked"), 0u);
    EXPECT_FALSE(e.GetProcessName(99, name));
    EXPECT_EQ(name, "");
}

// Only '/' separates directories. A backslash is an ordinary character, so a Windows-style path
// comes back whole, and a path ending in '/' has an empty base name.
TEST_F(Enumeration, BaseName)
{
    EXPECT_EQ(CPSAPIT_ProcessWatcher::BaseName("/a/b/c.exe"), "c.exe");
    EXPECT_EQ(CPSAPIT_ProcessWatcher::BaseName("c.exe"), "c.exe");
    EXPECT_EQ(CPSAPIT_ProcessWatcher::BaseName("/a/"), "");
    EXPECT_EQ(CPSAPIT_ProcessWatcher::BaseName("C:\\x\\y.exe"), "C:\\x\\y.exe");
}

TEST_F(Enumeration, MissingLibraryEndsTheProgram)
{
    for (const char* library : {"PSAPI.DLL", "VDMDBG.DLL"}) {
        fake.SetLibraryMissing(library);
        // The constructor ends the process, so EXPECT_EXIT runs it in a child and checks exit code
        // 1. The empty pattern accepts whatever is written to stderr.
        EXPECT_EXIT(ProcessWatcher{}, testing::ExitedWithCode(1), "") << library;
        // Put back before the next round, so that each library is the only one missing when its
        // turn comes.
        fake.SetLibraryMissing(library, false);
    }
}

// ---- Table: sampling, purging, names -----------------------------------------

class Table : public WatcherFixture {};

// Vanished processes go in two steps: a sample leaves their record in place but stale, and
// PurgeVanished removes it. Pointers to such a record therefore stay usable between the sample and
// the purge.
TEST_F(Table, SampleAddsNewProcessesAndPurgeDropsVanishedOnes)
{
    Add(10, "a");
    Add(11, "b");
    W().ScanProcesses();
    Tick();
    Add(12, "c");
    fake.EndProcess(10);
    Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(W().IsStale(W().FindProcess(10)));
    EXPECT_FALSE(W().IsStale(W().FindProcess(12)));
    // The result does not say whether records were dropped, but whether a lowered one was among
    // them, which means the tamed list has changed. Here "a" goes and the answer is still false.
    EXPECT_FALSE(W().PurgeVanished());
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(W().FindProcess(10), nullptr);
    EXPECT_EQ(W().FindProcess(12)->LastSeen, W().SampleTime);
}

// A failed query must not look like a sample in which every process is gone. SampleTime stays
// where it was, so the records still count as seen in the latest sample, and the saved class
// needed to restore a lowered process survives.
TEST_F(Table, FailedSampleDropsNothing)
{
    Add(10, "hog");
    Add(11, "stays");
    W().ScanProcesses();
    Tick();
    ProcessObject* hog = W().FindProcess(10);
    Lower(hog, NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS);
    W().RebuildTamedList();
    const std::int64_t before = W().SampleTime;
    fake.SetPerfQueryFails(true);
    Tick();
    EXPECT_EQ(W().SampleTime, before);
    EXPECT_FALSE(W().PurgeVanished());
    ASSERT_EQ(W().FindProcess(10), hog);
    EXPECT_EQ(hog->SavedClass, NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(W().TamedCount, 1);

    fake.SetPerfQueryFails(false);
    fake.EndProcess(10);
    Tick();
    EXPECT_TRUE(W().PurgeVanished());  // a lowered record went
    EXPECT_EQ(W().TamedCount, 0);
    EXPECT_EQ(W().TamedNames, "");
}

TEST_F(Table, LaterSampleInTheSameMillisecondStillSeesGoneProcesses)
{
    Add(10, "a");
    Add(11, "b");
    W().ScanProcesses();
    // Sample is called directly, since Tick would move the clock. If staleness rested on the bare
    // clock reading, both samples would look like one and the ended process would stay.
    W().Sample();
    fake.EndProcess(10);
    W().Sample();  // the clock has not moved
    W().PurgeVanished();
    EXPECT_EQ(Names(), std::vector<std::string>{"b"});
}

// The same id with a new process behind it must not inherit the old one's saved class, sample
// count or rule state. Otherwise the new program could be "restored" to a class that belonged to
// another.
TEST_F(Table, ReusedIdGetsAFreshRecord)
{
    Add(10, "old.exe");
    W().SetRule("new.exe", "Force High");
    W().ScanProcesses();
    Tick();
    ProcessObject* old = W().FindProcess(10);
    old->UserData = this;
    Lower(old, NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS);
    W().RebuildTamedList();
    fake.EndProcess(10);
    fake.Clock().Advance(1);
    Add(10, "new.exe");
    // Drops what was reported so far, so that only the events of the next tick are compared.
    events.clear();
    Tick();
    ProcessObject* fresh = W().FindProcess(10);
    ASSERT_NE(fresh, old);
    EXPECT_EQ(fresh->Name, "new.exe");
    EXPECT_FALSE(fresh->IsTamed());
    EXPECT_EQ(fresh->SampleCount, 1);
    EXPECT_EQ(fresh->RuleState, 1u);  // rules applied afresh
    EXPECT_EQ(events, (Events{{"Forcing priority High due to explicit rule", "new.exe"}}));
    // The old record is still in the list at this point, yet lookups by id and by name no longer
    // reach it. It stays allocated until the purge, which is why the pointer can still be passed
    // to IsStale.
    EXPECT_EQ(W().FindProcessByName("old.exe"), nullptr);
    EXPECT_TRUE(W().IsStale(old));
    // True because the replaced record was lowered, although its id is still in use.
    EXPECT_TRUE(W().PurgeVanished());
    EXPECT_EQ(Names(), std::vector<std::string>{"new.exe"});
}

// Processor time of a living process never falls, so a lower reading means the id was reused: 5000
// to 6000 keeps the record, 100 replaces it. UpdateCpu on a lone record has no such check and
// yields a negative use instead.
TEST_F(Table, CounterGoingBackMeansANewProcess)
{
    Add(10, "a");
    W().ScanProcesses();
    W().UpdateProcessCpu(10, 5000);
    ProcessObject* first = W().FindProcess(10);
    W().UpdateProcessCpu(10, 6000);
    EXPECT_EQ(W().FindProcess(10), first);
    W().UpdateProcessCpu(10, 100);
    EXPECT_NE(W().FindProcess(10), first);
    EXPECT_EQ(W().FindProcess(10)->LastCounterValue, 100);
}

// On Windows id 0 is the idle process, whose time is unused capacity; a record for it would show
// the most load on an idle machine.
TEST_F(Table, IdZeroIsIgnored)
{
    W().UpdateProcessCpu(0, 100);
    EXPECT_TRUE(W().Processes().empty());
}

// A name that begins with "unnamed" counts as provisional and starts with ten retries.
// PurgeVanished spends one at each call, not the sample: after three rounds 7 are left. A rule
// goes by name, so it can only take effect once the real name is found.
TEST_F(Table, NamesAreRetriedUpToTenTimes)
{
    // Named by its short name at first, as for a path that cannot be read.
    auto& script = Add(10, "late.exe");
    script.pathReadable = false;
    script.shortName = "unnamed:late";
    Add(11, "unnamed-thing");
    W().SetRule("late.exe", "Force Low");
    Tick();  // both first seen by a sample
    ProcessObject* late = W().FindProcess(10);
    ProcessObject* unnamed = W().FindProcess(11);
    EXPECT_EQ(late->Name, "unnamed:late");
    EXPECT_EQ(late->NameRetries, 10);
    EXPECT_EQ(unnamed->Name, "unnamed-thing");
    EXPECT_EQ(unnamed->NameRetries, 10);

    for (int i = 0; i < 3; ++i) {
        Tick();
        W().PurgeVanished();
    }
    EXPECT_EQ(late->NameRetries, 7);
    EXPECT_TRUE(events.empty());
    fake.Process(10)->pathReadable = true;
    Tick();
    W().PurgeVanished();
    EXPECT_EQ(late->Name, "late.exe");
    EXPECT_EQ(late->NameRetries, 0);
    EXPECT_EQ(events, (Events{{"Forcing priority Low due to explicit rule", "late.exe"}}));

    // Four of the ten retries are used by now. Twelve more rounds go beyond the six left, to show
    // that the count stops at 0 and the name is kept as it is.
    for (int i = 0; i < 12; ++i) {
        Tick();
        W().PurgeVanished();
    }
    EXPECT_EQ(unnamed->NameRetries, 0);
    EXPECT_EQ(unnamed->Name, "unnamed-thing");
}

TEST_F(Table, NamesComeFromTheSamplesOwnProcessList)
{
    // Reading the platform's list for them would cost a cycle with new
    // processes as much again as its sample.
    auto& late = Add(10, "late.exe");
    late.pathReadable = false;
    late.shortName = "unnamed:late";
    Add(11, "b");
    // Counts how often the platform's process list was read; the checks below compare against it.
    const int listings = fake.processListings;
    Tick();
    W().PurgeVanished();
    EXPECT_EQ(fake.processListings, listings);
    EXPECT_EQ(W().FindProcess(11)->Name, "b");
    EXPECT_EQ(W().FindProcess(10)->NameRetries, 9);

    // A process gone since the sample is looked up all the same, and fails.
    fake.Process(10)->pathReadable = true;
    fake.EndProcess(10);
    // No sample came in between, so the record is not stale and stays. The lookup finds no process
    // although the path is now readable, and the failure costs a retry: 9 becomes 8.
    W().PurgeVanished();
    EXPECT_EQ(W().FindProcess(10)->Name, "unnamed:late");
    EXPECT_EQ(W().FindProcess(10)->NameRetries, 8);

    // A failed sample gave no list: the platform's is read.
    Add(12, "c");
    fake.SetPerfQueryFails(true);
    Tick();
    W().PurgeVanished();
    EXPECT_EQ(fake.processListings, listings + 1);
    EXPECT_EQ(W().FindProcess(10)->NameRetries, 7);
}

// A process that is new in a sample takes the class that sample read along
// with its processor time; one added outside a sample reads its own.
TEST_F(Table, NewProcessesOfASampleTakeTheClassItRead)
{
    Add(10, "scanned").priorityClass = HIGH_PRIORITY_CLASS;
    const int scanReads = fake.priorityReads;
    W().ScanProcesses();
    // One process scanned, one class read. This fixes the cost outside a sample, against which the
    // sampled case below must add no reads.
    EXPECT_EQ(fake.priorityReads, scanReads + 1);
    EXPECT_EQ(W().FindProcess(10)->PriorityClass, HIGH_PRIORITY_CLASS);

    Tick();
    Add(11, "new").priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
    Add(12, "other").priorityClass = IDLE_PRIORITY_CLASS;
    const int reads = fake.priorityReads;
    Tick();
    EXPECT_EQ(fake.priorityReads, reads) << "no read per new process";
    EXPECT_EQ(W().FindProcess(11)->PriorityClass, BELOW_NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(W().FindProcess(12)->PriorityClass, IDLE_PRIORITY_CLASS);

    // Outside a sample the class is read now, not the sample's.
    fake.Process(11)->priorityClass = NORMAL_PRIORITY_CLASS;
    EXPECT_EQ(ProcessWatcher::GetPidPriority(11), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(ProcessWatcher::GetSampledPidPriority(11), BELOW_NORMAL_PRIORITY_CLASS);
    // A process the sample did not see is read now.
    Add(13, "unsampled").priorityClass = HIGH_PRIORITY_CLASS;
    EXPECT_EQ(ProcessWatcher::GetSampledPidPriority(13), HIGH_PRIORITY_CLASS);
    // As is one whose id passed to another process since.
    fake.EndProcess(12);
    Add(12, "successor").priorityClass = ABOVE_NORMAL_PRIORITY_CLASS;
    EXPECT_EQ(ProcessWatcher::GetSampledPidPriority(12), ABOVE_NORMAL_PRIORITY_CLASS);
}

// The names follow the order of the records, not the order of lowering: 12 is lowered before 10
// and still comes second. A record counts as tamed only if it has a saved class, its class differs
// from that, and no rule keeps it out of watching.
TEST_F(Table, TamedListNamesInCreationOrder)
{
    for (DWORD pid : {10u, 11u, 12u, 13u})
        Add(pid, "p" + std::to_string(pid));
    W().ScanProcesses();
    Lower(W().FindProcess(12), NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS);
    Lower(W().FindProcess(10), HIGH_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS);
    Lower(W().FindProcess(13), NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS);
    W().FindProcess(13)->RuleState = 1;  // hands off: not tamed
    W().FindProcess(11)->SavedClass = NORMAL_PRIORITY_CLASS;  // never changed: not tamed
    // Cleared by hand, so that the check below sees the flag set by the rebuild and not by
    // something earlier.
    W().TamedChanged = false;
    W().RebuildTamedList();
    EXPECT_TRUE(W().TamedChanged);
    EXPECT_EQ(W().TamedCount, 2);
    EXPECT_EQ(W().TamedNames, "p10, p12");
}

// The added 1000 is one processor's full time for the tick. Shared over two processors that is 50
// percent, and the first smoothing step from 0 gives 0.2 * 50 = 10.
TEST_F(Table, ProcessorUseFromTheSamples)
{
    fake.SetProcessorCount(2);
    Add(10, "busy");
    Add(11, "idle");
    W().ScanProcesses();
    Tick();
    fake.AddCpuTime(10, 1000);
    Tick();
    EXPECT_EQ(W().FindProcess(10)->CpuUse, 50);
    EXPECT_NEAR(W().FindProcess(10)->SmoothedCpuUse, 10.0, 1e-9);
    EXPECT_EQ(W().FindProcess(11)->CpuUse, 0);
    EXPECT_EQ(W().NumberOfProcessors(), 2);
}

// ---- Performance counter switches --------------------------------------------

class Counters : public WatcherFixture {
protected:
    static constexpr const char* kProc = "SYSTEM\\CurrentControlSet\\Services\\PerfProc\\Performance";
    static constexpr const char* kOs = "SYSTEM\\CurrentControlSet\\Services\\PerfOS\\Performance";

    // Returns 0 on success, -1 if the key cannot be opened, or else the registry's error. The type
    // is not checked, so a string left in place would arrive here as raw bytes.
    static LONG Read(const char* path, DWORD& value)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != 0)
            return -1;
        // In and out: the call reads it as the room available and replaces it with the size of the
        // data.
        DWORD size = sizeof(value);
        const LONG r = RegQueryValueExA(key, "Disable Performance Counters", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return r;
    }
    // ASSERT_EQ can only be used in a function that returns void. It leaves this helper alone, so
    // the calling test runs on after a failed open.
    static void Write(const char* path, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key), 0);
        RegSetValueExA(key, "Disable Performance Counters", 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    static void Write(const char* path, DWORD value) { Write(path, REG_DWORD, &value, sizeof(value)); }
};

// The value is a "disable" switch: 1 means off, so CountersEnabled is 0 at first, and sampling
// writes 0 to turn the counters on. Destroying the watcher writes back what it found, here 1,
// which keeps the machine's setting as it was.
TEST_F(Counters, SwitchedOnBySamplingAndBackAtTheEnd)
{
    Write(kProc, 1);
    Add(10, "a");
    EXPECT_EQ(W().OsClass(), 1);
    EXPECT_EQ(W().CountersEnabled(), 0);
    Tick();
    EXPECT_EQ(W().CountersEnabled(), 1);
    // Neither 0 nor 1, so a read that stored nothing cannot pass for a real value.
    DWORD value = 99;
    ASSERT_EQ(Read(kProc, value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(W().FindProcess(10)->SampleCount, 1);  // the switch let the data through
    DestroyWatcher();
    ASSERT_EQ(Read(kProc, value), 0);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(Read(kOs, value), 0);  // absent before: now present with 0
    EXPECT_EQ(value, 0u);
}

// The string "1" would mean "disabled" if its content were believed. It is treated like an absent
// value instead, so the end of the watcher leaves a number 0 behind. The size of 2 includes the
// terminating null.
TEST_F(Counters, AValueOfAnotherTypeIsNotTakenForTheSwitch)
{
    Write(kOs, REG_SZ, "1", 2);
    W().Sample();
    DestroyWatcher();
    DWORD value = 99;
    ASSERT_EQ(Read(kOs, value), 0);
    EXPECT_EQ(value, 0u);
}

// ---- Priorities and rules ------------------------------------------------------

class Priorities : public WatcherFixture {};

// Zero is no priority class, so GetPidPriority can use it for failure, both for a process that
// denies the query and for one that does not exist. SetPidPriority returns false whether the
// access is denied, the call itself is refused or the process is missing.
TEST_F(Priorities, GetAndSetReportTheRealResult)
{
    Add(10, "a").priorityClass = ABOVE_NORMAL_PRIORITY_CLASS;
    Add(11, "ro").deniedAccess = PROCESS_SET_INFORMATION;
    Add(12, "refuses").setPriorityFails = true;
    Add(13, "hidden").deniedAccess = PROCESS_QUERY_INFORMATION;
    EXPECT_EQ(ProcessWatcher::GetPidPriority(10), ABOVE_NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(ProcessWatcher::GetPidPriority(13), 0u);
    EXPECT_EQ(ProcessWatcher::GetPidPriority(99), 0u);
    EXPECT_TRUE(ProcessWatcher::SetPidPriority(10, IDLE_PRIORITY_CLASS));
    EXPECT_EQ(fake.Process(10)->priorityClass, IDLE_PRIORITY_CLASS);
    EXPECT_FALSE(ProcessWatcher::SetPidPriority(11, IDLE_PRIORITY_CLASS));
    EXPECT_FALSE(ProcessWatcher::SetPidPriority(12, IDLE_PRIORITY_CLASS));
    EXPECT_FALSE(ProcessWatcher::SetPidPriority(99, IDLE_PRIORITY_CLASS));
}

// One record, one rule, one ApplyRules call.
struct ApplyCase {
    const char* what;
    const char* rule;          // "" for none
    DWORD classNow;
    DWORD savedClass;          // non-zero: the record is lowered from it
    bool setFails;
    bool self;
    bool enforce;
    Events events;
    // Zero if the process is expected to be gone.
    DWORD classAfter;          // of the process
    // 1 means a rule has settled the process and it is left alone; 0 means it is watched.
    DWORD ruleStateAfter;
    bool tamedAfter;
};

class ApplyRules : public WatcherFixture, public testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyRules, Case)
{
    const ApplyCase& c = GetParam();
    auto& p = Add(10, "app.exe");
    p.priorityClass = c.classNow;
    p.setPriorityFails = c.setFails;
    fake.AddWindow(10);
    if (c.self)
        fake.SetCurrentPid(10);
    // Off while the record is being set up. The case's own setting goes in just before the one
    // call under test, so that the events belong to that call.
    W().EnforceRules = false;
    W().ScanProcesses();
    ProcessObject* r = W().FindProcess(10);
    if (c.savedClass != 0) {
        Lower(r, c.savedClass, c.classNow);
        W().RebuildTamedList();
    } else
        r->RuleState = 1;  // so that "no rule" shows it is watched again
    if (*c.rule != '\0')
        W().SetRule("app.exe", c.rule);
    // Rules match by exact case. If this one matched, every case would turn into a kill.
    W().SetRule("App.exe", "Force Kill");  // differs in case: never matches
    W().EnforceRules = c.enforce;
    W().ApplyRules(r);
    EXPECT_EQ(events, c.events);
    const auto* live = fake.Process(10);
    EXPECT_EQ(live ? live->priorityClass : 0u, c.classAfter);
    EXPECT_EQ(r->RuleState, c.ruleStateAfter);
    EXPECT_EQ(r->IsTamed(), c.tamedAfter);
    // The test does not rebuild the tamed list after the call, so a record whose taming has ended
    // shows that ApplyRules brings the count up to date itself.
    EXPECT_EQ(W().TamedCount, c.tamedAfter ? 1 : 0);
}

const DWORD kLow = IDLE_PRIORITY_CLASS;
const DWORD kNormal = NORMAL_PRIORITY_CLASS;
const DWORD kHigh = HIGH_PRIORITY_CLASS;
const std::string kForceHigh = "Forcing priority High due to explicit rule";
const std::string kForceLow = "Forcing priority Low due to explicit rule";

// Events report changes that happened: a class already in place, a refused change and this program
// itself all give none. A forced process is settled even when the change was refused. A failed
// restore differs: it keeps state 0 and the saved class, so the process still counts as lowered
// and can be restored later.
INSTANTIATE_TEST_SUITE_P(
    Paths, ApplyRules,
    testing::Values(
        ApplyCase{"no rule: watched again", "", kNormal, 0, false, false, true, {}, kNormal, 0, false},
        ApplyCase{"force a different class", "Force High", kNormal, 0, false, false, true,
                  {{kForceHigh, "app.exe"}}, kHigh, 1, false},
        ApplyCase{"force Low names it Low", "Force Low", kNormal, 0, false, false, true,
                  {{kForceLow, "app.exe"}}, kLow, 1, false},
        ApplyCase{"force the class it has: nothing", "Force High", kHigh, 0, false, false, true, {}, kHigh, 1,
                  false},
        ApplyCase{"force refused: no event", "Force High", kNormal, 0, true, false, true, {}, kNormal, 1, false},
        ApplyCase{"force ends the taming", "Force High", kLow, kNormal, false, false, true,
                  {{kForceHigh, "app.exe"}}, kHigh, 1, false},
        ApplyCase{"ignore restores a lowered process", "Ignore", kLow, kNormal, false, false, true,
                  {{"Restoring Process Priority", "app.exe"}}, kNormal, 1, false},
        ApplyCase{"ignore on an untamed process", "Ignore", kNormal, 0, false, false, true, {}, kNormal, 1, false},
        ApplyCase{"failed restore stays tamed and watched", "Ignore", kLow, kNormal, true, false, true, {}, kLow, 0,
                  true},
        ApplyCase{"kill", "Force Kill", kNormal, 0, false, false, true,
                  {{"Killing process due to explicit rule", "app.exe"}}, 0, 1, false},
        ApplyCase{"never force this program itself", "Force High", kNormal, 0, false, true, true, {}, kNormal, 1,
                  false},
        ApplyCase{"never kill this program itself", "Force Kill", kNormal, 0, false, true, true, {}, kNormal, 1,
                  false},
        ApplyCase{"rules not enforced", "Force High", kNormal, 0, false, false, false, {}, kNormal, 1, false}),
    CaseName<ApplyCase>);

// If the process already has the saved class, restoring only brings the record into line: no call
// to set the priority and no event, since nothing was changed.
TEST_F(Priorities, RestoreAgreesWithTheProcessAlready)
{
    Add(10, "a");
    W().ScanProcesses();
    ProcessObject* r = W().FindProcess(10);
    Lower(r, kNormal, kLow);
    fake.Process(10)->priorityClass = kNormal;  // changed back from outside
    W().RestoreProcess(r);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fake.priorityChanges.empty());
    EXPECT_EQ(r->PriorityClass, kNormal);
    EXPECT_FALSE(r->IsTamed());
}

// A scan applies the rules to what it adds, so no separate call is needed. A process without a
// rule stays at state 0.
TEST_F(Priorities, RulesAppliedToNewProcesses)
{
    W().SetRule("forced.exe", "Force High");
    Add(10, "forced.exe");
    Add(11, "other.exe");
    W().ScanProcesses();
    EXPECT_EQ(fake.Process(10)->priorityClass, kHigh);
    EXPECT_EQ(W().FindProcess(10)->RuleState, 1u);
    EXPECT_EQ(W().FindProcess(11)->RuleState, 0u);
    EXPECT_EQ(events, (Events{{kForceHigh, "forced.exe"}}));
}

// ---- Closing processes -----------------------------------------------------------

struct CloseCase {
    const char* what;
    bool exists;
    bool window;
    bool closes;
    bool terminate;
    bool result;
    bool alive;
    std::size_t terminations;
    // Requests sent to the process itself, which are used only when it has no window. The default
    // lets the cases with windows leave it out.
    std::size_t closeRequests = 0;
};

class ClosePid : public WatcherFixture, public testing::WithParamInterface<CloseCase> {};

TEST_P(ClosePid, Case)
{
    const CloseCase& c = GetParam();
    if (c.exists) {
        quelvo::sys::FakeProcess& target = Add(10, "target");
        // Both ways of asking get the same answer, so a case does not depend on which one is used.
        target.closesOnWmClose = c.closes;
        target.closesOnRequest = c.closes;
        if (c.window) {
            fake.AddWindow(10);
            fake.AddWindow(10);
        }
    }
    // A process that ignores the request is terminated only if the last argument says so;
    // otherwise it lives on and the result is false. Three attempts are allowed, yet a windowless
    // process is asked just once.
    EXPECT_EQ(W().ClosePid(10, 3, c.terminate), c.result);
    EXPECT_EQ(fake.Process(10) != nullptr, c.alive);
    EXPECT_EQ(fake.terminations.size(), c.terminations);
    EXPECT_EQ(fake.closeRequests.size(), c.closeRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClosePid,
    testing::Values(CloseCase{"not there", false, false, false, true, true, false, 0},
                    CloseCase{"closes on request", true, true, true, false, true, false, 0},
                    CloseCase{"ignores the request", true, true, false, false, false, true, 0},
                    CloseCase{"ignores it and is killed", true, true, false, true, true, false, 1},
                    CloseCase{"windowless closes on request", true, false, true, false, true, false, 0, 1},
                    CloseCase{"windowless ignores the request", true, false, false, false, false, true, 0, 1},
                    CloseCase{"windowless ignores it and is killed", true, false, false, true, true, false, 1, 1}),
    CaseName<CloseCase>);

// The 3 limits the messages in total, not the rounds: two windows take turns and get a, b, a. The
// window of process 11 must get none.
TEST_F(Priorities, ClosePidPostsToEveryWindow)
{
    Add(10, "target").closesOnWmClose = false;
    const HWND a = fake.AddWindow(10);
    const HWND b = fake.AddWindow(10);
    Add(11, "other");
    fake.AddWindow(11);
    W().ClosePid(10, 3, false);
    std::vector<HWND> closed;
    for (const auto& m : fake.messages) {
        // 0x0010 is WM_CLOSE, which a program may refuse or answer with a question to the user.
        EXPECT_EQ(m.message, 0x0010u);
        EXPECT_EQ(m.pid, 10u);
        closed.push_back(m.window);
    }
    EXPECT_EQ(closed, (std::vector<HWND>{a, b, a}));
}

// The check comes before any request, so even with termination allowed no message goes out and the
// result is false.
TEST_F(Priorities, ClosePidNeverActsOnThisProgram)
{
    Add(10, "self").closesOnWmClose = false;
    fake.AddWindow(10);
    fake.SetCurrentPid(10);
    EXPECT_FALSE(W().ClosePid(10, 3, true));
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_TRUE(fake.terminations.empty());
}

// Zero is what the lookups return for "not found". Closing it succeeds at once, as there is
// nothing left to close, and must not touch any other process.
TEST_F(Priorities, ClosePidOfNoProcessIsDone)
{
    Add(10, "other").closesOnRequest = false;
    EXPECT_TRUE(W().ClosePid(0, 3, true));
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_TRUE(fake.closeRequests.empty());
    EXPECT_TRUE(fake.terminations.empty());
}

// A kill rule sends its request during the scan and returns; ServePendingKills later ends what is
// still alive. It returns true while requests remain open. One millisecond before the grace period
// is over nothing happens, and exactly at its end the process is terminated.
TEST_F(Priorities, KillRuleWaitsItsGracePeriodWithoutStopping)
{
    Add(10, "stubborn").closesOnRequest = false;
    W().SetRule("stubborn", "Force Kill");
    W().ScanProcesses();
    EXPECT_EQ(events, (Events{{"Killing process due to explicit rule", "stubborn"}}));
    EXPECT_EQ(fake.closeRequests, std::vector<DWORD>{10});
    EXPECT_TRUE(fake.terminations.empty()) << "asked first, not killed at once";
    fake.Clock().Advance(ProcessWatcher::kKillGraceMs - 1);
    EXPECT_TRUE(W().ServePendingKills());
    EXPECT_TRUE(fake.terminations.empty());
    fake.Clock().Advance(1);
    EXPECT_FALSE(W().ServePendingKills());
    ASSERT_EQ(fake.terminations.size(), 1u);
    EXPECT_EQ(fake.Process(10), nullptr);

    // One that closes when asked is never killed, and its request is done.
    Add(11, "stubborn");
    // A sample applies the rules to new processes just as a scan does. This one closes on request,
    // so the number of terminations stays at 1 from the first process.
    W().Sample();
    EXPECT_EQ(fake.Process(11), nullptr);
    EXPECT_FALSE(W().ServePendingKills());
    EXPECT_EQ(fake.terminations.size(), 1u);
}

// A rule naming one of these programs must be dropped before anything is asked or queued: no
// request, no event and no pending kill that could strike after the grace period.
TEST_F(Priorities, KillRulesNeverApplyToOurOwnPrograms)
{
    for (const char* name : ProcessWatcher::kOwnPrograms) {
        SCOPED_TRACE(name);
        W().SetRule(name, "Force Kill");
        Add(10, name).closesOnRequest = false;
        W().ScanProcesses();
        EXPECT_FALSE(W().HasPendingKills());
        EXPECT_TRUE(fake.closeRequests.empty());
        EXPECT_TRUE(events.empty());
        EXPECT_NE(fake.Process(10), nullptr);
        fake.EndProcess(10);
        // The next name starts with a new watcher, without the rule and the record of this one.
        DestroyWatcher();
    }
}

// An exec keeps the id and the processor time but changes the program, so the record stays and
// only its name and rules are taken anew. What an earlier rule did is not undone: the class forced
// for the launcher remains High, but the state returns to 0 and the process is watched again.
TEST_F(Table, ExecRenamesTheRecordAndAppliesTheNewNamesRules)
{
    struct Case {
        const char* what;
        const char* oldRule;   // rule of the wrapper's name; "" for none
        const char* newRule;   // rule of the program it runs; "" for none
        bool lowered;          // lowered by the tray before the exec
        DWORD classAfter;
        DWORD ruleStateAfter;
        std::vector<std::pair<std::string, std::string>> events;
    };
    const Case cases[] = {
        {"ignore rule restores", "", "Ignore", true, NORMAL_PRIORITY_CLASS, 1,
         {{"Restoring Process Priority", "game"}}},
        {"force rule applies", "", "Force High", false, HIGH_PRIORITY_CLASS, 1,
         {{"Forcing priority High due to explicit rule", "game"}}},
        {"the wrapper's rule no longer holds", "Force High", "", false, HIGH_PRIORITY_CLASS, 0, {}},
        {"still lowered without a rule", "", "", true, IDLE_PRIORITY_CLASS, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.oldRule != '\0')
            W().SetRule("launcher", c.oldRule);
        if (*c.newRule != '\0')
            W().SetRule("game", c.newRule);
        Add(10, "launcher");
        Tick();
        ProcessObject* record = W().FindProcess(10);
        ASSERT_NE(record, nullptr);
        if (c.lowered)
            Lower(record, NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS);
        // The launcher's own rule may already have reported something; only what follows the exec
        // is compared.
        events.clear();
        fake.Process(10)->path = "/usr/bin/game";
        fake.Process(10)->shortName = "game";
        Tick();
        EXPECT_EQ(record, W().FindProcess(10)) << "the same process keeps its record";
        EXPECT_EQ(record->Name, "game");
        EXPECT_EQ(fake.Process(10)->priorityClass, c.classAfter);
        EXPECT_EQ(record->RuleState, c.ruleStateAfter);
        EXPECT_EQ(events, c.events);
        // The list of tamed names must show the new name at once, and only where no rule has ended
        // the taming.
        EXPECT_EQ(W().TamedNames, c.lowered && c.ruleStateAfter == 0 ? "game" : "");
        fake.EndProcess(10);
        DestroyWatcher();
    }
}

// The tray scans at start and samples a second later: a program that ran
// exec in between is first sampled under its new name.
TEST_F(Table, ExecBetweenTheScanAndTheFirstSampleRenamesTheRecord)
{
    W().SetRule("game", "Force High");
    W().SetRule("launcher", "Force Low");
    Add(10, "launcher");
    Add(11, "editor");
    W().ScanProcesses();
    ASSERT_EQ(Names(), (std::vector<std::string>{"launcher", "editor"}));
    events.clear();
    fake.Process(10)->path = "/usr/bin/game";
    fake.Process(10)->shortName = "game";
    Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"game", "editor"}));
    EXPECT_EQ(fake.Process(10)->priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    EXPECT_EQ(events, (Events{{"Forcing priority High due to explicit rule", "game"}}));
    Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"game", "editor"}));
    EXPECT_EQ(events.size(), 1u) << "applied once";
}

// The kernel keeps 15 bytes of a program's name: one that runs another
// whose name begins with the same 15 keeps its short name, and only such a
// name has its program's name read again at every sample.
TEST_F(Table, ExecOfALookAlikeNameRenamesTheRecordAndAppliesItsRules)
{
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        const char* shortName;  // the same before and after
    };
    // The second name has seven two-byte characters and one "e", 14 + 1 = 15 bytes, so bytes are
    // counted and not characters. The literals are split before the "e" because it is a hex digit
    // and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"15 bytes alike", "lookalike-program-one", "lookalike-program-two", "lookalike-progr"},
        {"15 bytes of two-byte characters", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "e-one",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "e-two",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        W().SetRule(c.to, "Force High");
        Add(10, c.from).shortName = c.shortName;
        Tick();
        // A second sample with the same program: reading the name again must not change the
        // record.
        Tick();
        ASSERT_EQ(W().FindProcess(10)->Name, c.from);
        // Only the path changes. With the short name the same before and after, it gives no sign
        // of the exec, so the new name can only come from reading the path again.
        fake.Process(10)->path = std::string("/usr/bin/") + c.to;
        Tick();
        EXPECT_EQ(W().FindProcess(10)->Name, c.to);
        EXPECT_EQ(fake.Process(10)->priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
        EXPECT_EQ(events, (Events{{"Forcing priority High due to explicit rule", c.to}}));
        fake.EndProcess(10);
        DestroyWatcher();
    }
    // A shorter short name is never cut: its program's name is not read
    // again (a change of file behind the same short name is not seen).
    W().SetRule("editor-two", "Force High");
    Add(11, "editor-one").shortName = "editor";
    Tick();
    fake.Process(11)->path = "/usr/bin/editor-two";
    Tick();
    EXPECT_EQ(W().FindProcess(11)->Name, "editor-one");
}

// A program can set its own short name, so a change there is only a reason to look at the file
// again. The path still says "server", and the name, with the rules that go by it, stays.
TEST_F(Table, AShortNameChangedByTheProgramItselfKeepsTheName)
{
    Add(10, "server");
    Tick();
    fake.Process(10)->shortName = "worker-3";
    Tick();
    EXPECT_EQ(W().FindProcess(10)->Name, "server");
    // The record does take over the new short name, so the same change is not met again at the
    // next sample. It is stored with two units for each character: 8 characters give 16.
    EXPECT_EQ(W().FindProcess(10)->ShortName.size(), std::string("worker-3").size() * 2);
}

} // namespace
