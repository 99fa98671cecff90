// The watch cycle on the scripted system: the step tables, one step per
// interval, the exemption, hands off on refusal, resynchronising after a
// reload and giving classes back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/WatcherFixture.h"
#include "tray/TrayWatch.h"

namespace {

using namespace quelvo::tray;
using Event = std::pair<std::string, std::string>;

// The values of these Windows constants do not rise with the priority: Normal is 0x20, Low 0x40
// and Below Normal 0x4000. Classes therefore can't be ranked by comparing the numbers.
constexpr DWORD kLow = IDLE_PRIORITY_CLASS;
constexpr DWORD kBelow = BELOW_NORMAL_PRIORITY_CLASS;
constexpr DWORD kNormal = NORMAL_PRIORITY_CLASS;
constexpr DWORD kAbove = ABOVE_NORMAL_PRIORITY_CLASS;
constexpr DWORD kHigh = HIGH_PRIORITY_CLASS;
constexpr DWORD kRealtime = REALTIME_PRIORITY_CLASS;

// The trailing space belongs to the event text, and events are compared exactly.
const std::string kLowering = "Lowering Process Priority ";
const std::string kIncreasing = "Increasing Process Priority";
const std::string kRestoring = "Restoring Process Priority";

TEST(StepTables, LoweringByClass)
{
    // High and Above Normal stop at Normal first, while Normal and Below Normal go straight to
    // Low. A result of 0 means that there is no step down, as for Low, Realtime and values that
    // are no class.
    const std::pair<DWORD, DWORD> cases[] = {
        {kNormal, kLow}, {kBelow, kLow}, {kHigh, kNormal}, {kAbove, kNormal},
        {kLow, 0},       {kRealtime, 0}, {0, 0},           {0x1234, 0},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(LoweredClass(from), to) << std::hex << from;
}

TEST(StepTables, RaisingByClassAndSavedClass)
{
    struct Case {
        DWORD current, saved, raised;
    };
    // A raise out of Low or Below Normal goes no higher than Normal, so Low with High saved takes
    // two steps, Low to Normal to High. Where the saved class lies at or below Normal it is
    // reached at once.
    const Case cases[] = {
        // The usual way back.
        {kLow, kBelow, kBelow},
        {kLow, kNormal, kNormal},
        {kLow, kAbove, kNormal},
        {kLow, kHigh, kNormal},
        {kBelow, kNormal, kNormal},
        {kBelow, kHigh, kNormal},
        {kNormal, kAbove, kAbove},
        {kNormal, kHigh, kHigh},
        // Classes changed from outside meanwhile: straight to the saved
        // class, never past it.
        {kNormal, kBelow, kBelow},
        {kHigh, kNormal, kNormal},
        {kAbove, kBelow, kBelow},
        {kRealtime, kHigh, kHigh},
        {0, kNormal, kNormal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaisedClass(c.current, c.saved), c.raised) << std::hex << c.current << " saved " << c.saved;
}

class WatchCycle : public WatcherFixture {
protected:
    // Sets the class before the scan, so the new record starts from it. The record belongs to the
    // watcher; the pointer is borrowed.
    ProcessObject* Start(DWORD pid, const std::string& name, DWORD priorityClass)
    {
        fake.AddProcess(pid, "/usr/bin/" + name).priorityClass = priorityClass;
        W().ScanProcesses();
        return W().FindProcess(pid);
    }

    // One pass after time moved on, with the records' smoothed use given.
    void PassWith(std::initializer_list<std::pair<ProcessObject*, double>> uses, std::uint64_t advanceMs = 1000)
    {
        fake.Clock().Advance(advanceMs);
        // Records not named here keep the use they had and still take part in the pass.
        for (const auto& [record, use] : uses)
            record->SmoothedCpuUse = use;
        // Cleared before each pass, so the events seen afterwards come from that pass alone.
        events.clear();
        TameProcesses(W());
    }
    void Pass(ProcessObject* record, double use, std::uint64_t advanceMs = 1000) { PassWith({{record, use}}, advanceMs); }

    DWORD ClassOf(DWORD pid) { return fake.Process(pid)->priorityClass; }
};

TEST_F(WatchCycle, HighProcessGoesDownAndClimbsBackOneStepPerInterval)
{
    // Starting at High gives two steps each way, so the waiting time can be checked between steps
    // as well as before the first.
    ProcessObject* hog = Start(10, "hog", kHigh);
    ASSERT_NE(hog, nullptr);
    struct Step {
        const char* what;
        std::uint64_t advanceMs;
        double use;
        DWORD classAfter;
        const char* event;  // "" for none
        int tamedCount;
    };
    // Each row goes on from the state left by the one before, so the order counts. In milliseconds
    // from the start, the process is lowered at 1000 and at 9000, exactly 8000 later. The pass at
    // 19000 with use 50 restarts the wait, so the quiet one at 20000 does nothing and the raise
    // comes at 28500. At 36500 exactly 8000 have passed, which is enough for lowering but not for
    // raising; one millisecond more is.
    const Step steps[] = {
        {"first busy pass lowers at once", 1000, 90, kNormal, "Lowering Process Priority ", 1},
        {"a second later: too soon", 1000, 90, kNormal, "", 1},
        {"a full interval after the step (>=)", 7000, 90, kLow, "Lowering Process Priority ", 1},
        {"Low is not lowered further", 1000, 99, kLow, "", 1},
        {"between thresholds: no raise", 9000, 50, kLow, "", 1},
        {"quiet, but the clock restarted 1 s ago", 1000, 2, kLow, "", 1},
        {"quiet for more than an interval", 8500, 2, kNormal, "Increasing Process Priority", 1},
        {"exactly one interval is not enough", 8000, 2, kNormal, "", 1},
        {"next step reaches the saved class", 1, 2, kHigh, "Increasing Process Priority", 0},
        {"untamed: nothing more happens", 9000, 2, kHigh, "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Pass(hog, s.use, s.advanceMs);
        EXPECT_EQ(ClassOf(10), s.classAfter);
        // The record's copy of the class must follow the real one, or the next step would start
        // from the wrong class.
        EXPECT_EQ(hog->PriorityClass, s.classAfter);
        if (*s.event == '\0')
            EXPECT_TRUE(events.empty());
        else
            EXPECT_EQ(events, (std::vector<Event>{{s.event, "hog"}}));
        // At Normal on the way back the process still counts as tamed, because its saved class is
        // High.
        EXPECT_EQ(W().TamedCount, s.tamedCount);
    }
    // A saved class of 0 marks a process that is not tamed.
    EXPECT_EQ(hog->SavedClass, 0u);
}

// These two classes are one step from where lowering takes them, so a single raise restores the
// class and ends the taming.
TEST_F(WatchCycle, SavedClassIsReachedInOneStepFromBelowAndAboveNormal)
{
    struct Case {
        DWORD start, lowered;
    };
    const Case cases[] = {{kBelow, kLow}, {kAbove, kNormal}};
    DWORD pid = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start));
        ProcessObject* p = Start(pid, std::to_string(pid).append(".bin"), c.start);
        Pass(p, 95);
        EXPECT_EQ(ClassOf(pid), c.lowered);
        EXPECT_EQ(p->SavedClass, c.start);
        // One millisecond over the interval, as raising needs more than 8000.
        Pass(p, 0, 8001);
        EXPECT_EQ(ClassOf(pid), c.start);
        EXPECT_EQ(p->SavedClass, 0u);
        EXPECT_FALSE(p->IsTamed());
        // The record stays in the watcher and is visited again in the next row's passes; with no
        // use it is not lowered a second time.
        p->SmoothedCpuUse = 0;
        ++pid;
    }
}

TEST_F(WatchCycle, ThresholdIsStrictAndUseIsTruncated)
{
    W().CpuTriggerHigh = 70;
    ProcessObject* p = Start(30, "edge", kNormal);
    Pass(p, 70.99);  // truncated to 70: not above
    EXPECT_EQ(ClassOf(30), kNormal);
    // Only a second after the first pass: a pass that finds an untamed process not busy enough
    // starts no waiting time. The use of 71 is now above the trigger of 70.
    Pass(p, 71.0);
    EXPECT_EQ(ClassOf(30), kLow);
}

// The comparison is case-sensitive, so "Explorer.exe" is tamed like any other program. The exempt
// process is skipped before its time stamp is set, which is why LastChange stays 0.
TEST_F(WatchCycle, OnlyTheExactExplorerNameIsExempt)
{
    ProcessObject* exact = Start(40, "explorer.exe", kNormal);
    ProcessObject* other = Start(41, "Explorer.exe", kNormal);
    PassWith({{exact, 100}, {other, 100}});
    EXPECT_EQ(ClassOf(40), kNormal);
    EXPECT_EQ(exact->LastChange, 0);
    EXPECT_EQ(ClassOf(41), kLow);
    EXPECT_EQ(W().TamedNames, "Explorer.exe");
}

TEST_F(WatchCycle, RefusedProcessesAreLeftAloneForGood)
{
    struct Case {
        const char* what;
        bool deny;
        bool setFails;
    };
    // The two ways to be refused: the process can't be opened for setting, or it opens and the
    // change itself fails. Both must end in the same state.
    const Case cases[] = {{"open refused", true, false}, {"set refused", false, true}};
    DWORD pid = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessObject* p = Start(pid, "guarded", kNormal);
        auto* fp = fake.Process(pid);
        if (c.deny)
            fp->deniedAccess = PROCESS_SET_INFORMATION;
        fp->setPriorityFails = c.setFails;
        Pass(p, 100);
        // RuleState 1 means hands off: later passes neither lower nor raise the process.
        EXPECT_EQ(p->RuleState, 1u);
        EXPECT_EQ(ClassOf(pid), kNormal);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(W().TamedCount, 0);
        // The refusal is lifted and far more than one interval goes by, so only the remembered
        // state can keep the process at Normal.
        fp->deniedAccess = 0;
        fp->setPriorityFails = false;
        Pass(p, 100, 20000);
        EXPECT_EQ(ClassOf(pid), kNormal) << "hands off stays";
        ++pid;
    }
}

TEST_F(WatchCycle, RaisingThatIsRefusedLeavesTheProcessAlone)
{
    ProcessObject* p = Start(60, "stuck", kNormal);
    Pass(p, 100);
    ASSERT_EQ(ClassOf(60), kLow);
    // Refused only after the lowering went through, so it is the way back that fails.
    fake.Process(60)->setPriorityFails = true;
    Pass(p, 0, 9000);
    EXPECT_EQ(p->RuleState, 1u);
    // A step that failed is not reported; the event of the earlier lowering was cleared by the
    // second pass.
    EXPECT_TRUE(events.empty());
}

// While the record of lowered processes cannot be written, nothing is
// lowered and nothing is left at a class no record holds: a raising step
// goes straight back to the saved class. Neither makes the process hands
// off: it is lowered once the record can be written again.
TEST_F(WatchCycle, ARecordThatCannotBeWrittenLowersNothingAndLeavesNothingLowered)
{
    ProcessObject* hog = Start(80, "hog", kHigh);
    ProcessObject* busy = Start(81, "busy", kNormal);
    PassWith({{hog, 100}});
    // A second step is needed to bring the process from High to Low, where an ordinary raise would
    // stop at Normal.
    PassWith({{hog, 100}}, 8000);
    ASSERT_EQ(ClassOf(80), kLow);
    // While this text is not empty, the fake system reports that the record can't be kept.
    fake.journalNotKept = "the record of lowered processes /state/lowered@host cannot be written (No space left on device)";
    PassWith({{hog, 0}, {busy, 100}}, 9000);
    EXPECT_EQ(ClassOf(80), kHigh) << "given back whole, not one step to Normal";
    EXPECT_EQ(ClassOf(81), kNormal) << "not lowered";
    EXPECT_EQ(events, (std::vector<Event>{{kRestoring, "hog"}}));
    EXPECT_EQ(W().TamedCount, 0);
    // The failure lies with the record, not with the processes, so neither is marked as hands off.
    EXPECT_EQ(hog->RuleState, 0u);
    EXPECT_EQ(busy->RuleState, 0u);
    fake.journalNotKept.clear();
    // A further 9000 ms rule out the waiting time as a reason not to lower.
    PassWith({{busy, 100}}, 9000);
    EXPECT_EQ(ClassOf(81), kLow);
    EXPECT_EQ(events, (std::vector<Event>{{kLowering, "busy"}}));
}

TEST_F(WatchCycle, UnreadableAndUnnamedProcessesAreNotLowered)
{
    ProcessObject* unreadable = Start(70, "secret", kNormal);
    // Denied after the scan, so the record already exists and only the reading during the pass
    // fails.
    fake.Process(70)->deniedAccess = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
    Pass(unreadable, 100);
    EXPECT_EQ(ClassOf(70), kNormal);
    EXPECT_GT(unreadable->LastChange, 0) << "the step is stamped even when nothing is lowered";
    ProcessObject* unnamed = Start(71, "x", kNormal);
    // Emptied in the record itself, since the scan took the name from the path.
    unnamed->Name.clear();
    Pass(unnamed, 100);
    EXPECT_EQ(ClassOf(71), kNormal);
}

TEST_F(WatchCycle, RestoreAllGivesEveryClassBackAndClearsUse)
{
    ProcessObject* a = Start(80, "a", kHigh);
    ProcessObject* b = Start(81, "b", kNormal);
    ProcessObject* calm = Start(82, "calm", kAbove);
    // The third process stays below the trigger: it is never tamed and gets no restoring event,
    // yet its use must be cleared too.
    PassWith({{a, 100}, {b, 100}, {calm, 30}});
    ASSERT_EQ(W().TamedCount, 2);
    events.clear();
    RestoreAll(W());
    // Restored in one go, without the steps and waiting times of a normal raise.
    EXPECT_EQ(ClassOf(80), kHigh);
    EXPECT_EQ(ClassOf(81), kNormal);
    EXPECT_EQ(ClassOf(82), kAbove);
    EXPECT_EQ(events, (std::vector<Event>{{kRestoring, "a"}, {kRestoring, "b"}}));
    EXPECT_EQ(W().TamedCount, 0);
    for (const auto& r : W().Processes())
        EXPECT_EQ(r->SmoothedCpuUse, 0.0) << r->Name;
}

TEST_F(WatchCycle, ResyncResetsRecordsChangedFromOutside)
{
    ProcessObject* moved = Start(90, "moved", kNormal);
    ProcessObject* kept = Start(91, "kept", kNormal);
    PassWith({{moved, 100}, {kept, 100}});
    ASSERT_EQ(W().TamedCount, 2);
    kept->RuleState = 0;
    // The record still says Low while the system says High, which is how a change from outside is
    // recognised.
    fake.Process(90)->priorityClass = kHigh;  // changed by hand
    // Taming has set this flag; it is cleared so that the last check proves the resync sets it
    // again.
    W().TamedChanged = false;
    ResyncPriorities(W());
    // The class found becomes the new starting point and the old saved class is dropped, so the
    // change made by hand is not undone later.
    EXPECT_EQ(moved->PriorityClass, kHigh);
    EXPECT_EQ(moved->SmoothedCpuUse, 0.0);
    EXPECT_EQ(moved->SavedClass, 0u);
    EXPECT_EQ(moved->LastChange, 0);
    // The system still shows the class in this record, so its taming goes on and the count falls
    // only from 2 to 1.
    EXPECT_TRUE(kept->IsTamed());
    EXPECT_EQ(W().TamedCount, 1);
    EXPECT_TRUE(W().TamedChanged);
}

TEST_F(WatchCycle, ApplyRulesToAllForcesEveryMatchingRecord)
{
    Start(100, "game", kNormal);
    Start(101, "game", kNormal);
    Start(102, "editor", kNormal);
    // The part before the question mark is the process name, the part after it the action.
    W().ParseRuleStrings("game?Force Low");
    // The rule works at once, whatever the load, and on both processes of that name.
    ApplyRulesToAll(W());
    EXPECT_EQ(ClassOf(100), kLow);
    EXPECT_EQ(ClassOf(101), kLow);
    EXPECT_EQ(ClassOf(102), kNormal);
    // Once its rule has been applied, a process is marked as hands off for the watch.
    EXPECT_EQ(W().FindProcess(100)->RuleState, 1u);
}

// Sampling from counters: a process that jumps from idle to full load on a
// one-processor machine is lowered in the cycle in which its smoothed use
// first passes 70, which is the sixth sample at full load.
TEST_F(WatchCycle, FullLoadIsLoweredInTheSixthBusySample)
{
    fake.SetProcessorCount(1);
    fake.AddProcess(110, "/usr/bin/burner");
    W().ScanProcesses();
    fake.Clock().Advance(1000);
    W().Sample();  // the first reading only stores the counter
    // Stays 0 if ten samples bring no lowering, which then fails the check instead of looping on.
    int loweredAt = 0;
    for (int s = 1; s <= 10 && loweredAt == 0; ++s) {
        // 1000 ms of processor time in 1000 ms is full load on one processor.
        fake.AddCpuTime(110, 1000);
        fake.Clock().Advance(1000);
        // Sampling comes first, so that the taming judges the use of this very second.
        W().Sample();
        W().PurgeVanished();
        TameProcesses(W());
        if (fake.Process(110)->priorityClass == kLow)
            loweredAt = s;
    }
    EXPECT_EQ(loweredAt, 6);
}

}  // namespace
