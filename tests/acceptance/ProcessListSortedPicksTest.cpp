// A pick in a process list that re-sorts itself every second, as a user
// sets the priority of the busiest processes: the list sorted by processor
// use among processes whose use changes every second, and sorted by name
// while processes start above the row. The row's Priority list, dropped
// down by the mouse or the keys, stays open against its row through the
// ticks until the user picks, and the pick sets the process whose row the
// user opened: /proc is the judge.
#include "tests/acceptance/Scenario.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace acceptance {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kName = 2, kPriority = 3, kRule = 4;
const std::vector<std::string> kPriorities = {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
constexpr int kNiceOf[] = {19, 10, 0, -5, -10, -20};

class ThePickInAListThatReSorts : public Scenario, public testing::WithParamInterface<Pick> {
protected:
    // Four processes whose use changes every second, so that their order
    // by use changes every second; one of them marked by a rule, and one
    // marked process to start later.
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Write("Quelvo.ini", RoomyWindow(Page::Processes) +
                                "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n[Rules]\nRuleStrings=m0.exe?Ignore|"
                                "n0.exe?Ignore\n");
        for (int k = 0; k < 4; ++k) {
            const std::string name = (k == 0 ? std::string("m") : "w") + std::to_string(k) + ".exe";
            Install(name, QUELVO_WORKER);
            pids_[name] = Start(name, {"c" + std::to_string(k)});
        }
        ASSERT_TRUE(OpenWindow());
    }

    // The row whose rule cell shows text, in the list read; none while no
    // single one does.
    std::optional<std::size_t> Marked(ListView& list) const
    {
        const Picture shot = Shot();
        list = ReadList(shot, Inside());
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; list.Found() && kRule < list.columns.size() && row < list.rows.size(); ++row) {
            Rect cell = list.Cell(row, kRule).Inset(3);
            cell.right -= 20 * scale_;
            if (shot.Count(Dark, cell) > 4) rows.push_back(row);
        }
        if (rows.size() != 1) return std::nullopt;
        return rows[0];
    }

    // Whether an open list lies against the marked row's Priority cell.
    bool AgainstTheMarkedRow(Window popup) const
    {
        ListView list;
        const std::optional<std::size_t> row = Marked(list);
        if (!row || !desktop_.Mapped(popup)) return false;
        const Rect cell = list.Cell(*row, kPriority);
        const Rect box = desktop_.Geometry(popup);
        const int slack = 3 * scale_;
        return std::abs(box.top - cell.bottom) <= slack || std::abs(box.bottom - cell.top) <= slack;
    }

    // Opens the marked row's Priority list the way of the test, holds it
    // open through `ticks` ticks of the list while `meanwhile` runs once a
    // second, then picks the next item toward "Low"; the marked process
    // gets it, and no other process of the scenario changes.
    void PickLower(const std::string& name, int ticks, const std::function<void(int)>& meanwhile)
    {
        const pid_t pid = pids_[name];
        const std::size_t from = ItemOf(NiceOf(pid));
        if (from == 0) GTEST_SKIP() << "the test runs at the lowest priority: nothing lower to pick";
        const std::size_t to = from - 1;
        std::map<pid_t, int> nices;
        for (const auto& [other, p] : pids_) nices[p] = NiceOf(p);
        Window popup = 0;
        ASSERT_NO_FATAL_FAILURE(OpenOnTheMarkedRow(name, popup));
        for (int second = 0; second < ticks; ++second) {
            meanwhile(second);
            const auto until = std::chrono::steady_clock::now() + 1100ms;
            while (std::chrono::steady_clock::now() < until) {
                ASSERT_TRUE(desktop_.Mapped(popup)) << "the list closed " << second << " s after it opened";
                std::this_thread::sleep_for(100ms);
            }
        }
        ASSERT_TRUE(WaitFor([&] { return AgainstTheMarkedRow(popup); }, 3s))
            << "the list lies over another row than its own";
        ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, kPriorities, from, to, GetParam()));
        EXPECT_TRUE(WaitFor([&] { return NiceOf(pid) == kNiceOf[to]; })) << name << " has nice " << NiceOf(pid);
        for (const auto& [other, p] : pids_)
            if (p != pid && nices.count(p)) {
                EXPECT_EQ(NiceOf(p), nices[p]) << other << " got another priority";
            }
        EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
    }

    // The list of the marked row's Priority cell, dropped down. The row may
    // move between the screen read and the click: a list that dropped down
    // on another row is closed again, as a user would, and opened anew.
    void OpenOnTheMarkedRow(const std::string& name, Window& popup)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ListView list;
            std::optional<std::size_t> row;
            ASSERT_TRUE(WaitFor([&] { return (row = Marked(list)).has_value(); })) << "no row of " << name;
            popup = OpenCellList(list, *row, kPriority, GetParam());
            ASSERT_NE(popup, 0u) << "no list drops down";
            if (AgainstTheMarkedRow(popup)) return;
            desktop_.Keys("Escape");
            ASSERT_TRUE(NoPopup());
        }
        FAIL() << "no list dropped down on the row of " << name;
    }

    static std::size_t ItemOf(int nice)
    {
        if (nice >= 15) return 0;
        if (nice >= 5) return 1;
        if (nice >= -2) return 2;
        if (nice >= -7) return 3;
        return nice >= -15 ? 4 : 5;
    }

    std::map<std::string, pid_t> pids_;
};

TEST_P(ThePickInAListThatReSorts, SetsTheProcessWhoseRowTheUserOpened)
{
    // Sorted by the instantaneous use: the order changes every second.
    ListView list = List();
    ASSERT_GT(list.columns.size(), kName);
    desktop_.Click(list.columns[0].Center());
    std::this_thread::sleep_for(1200ms);
    {
        SCOPED_TRACE("sorted by use");
        ASSERT_NO_FATAL_FAILURE(PickLower("m0.exe", 2, [](int) {}));
        ASSERT_NO_FATAL_FAILURE(PickLower("m0.exe", 3, [](int) {}));
    }
    // Sorted by name, a process starting above the row every second.
    Stop(pids_["m0.exe"], 10s);
    pids_.erase("m0.exe");
    Install("n0.exe", QUELVO_WORKER);
    pids_["n0.exe"] = Start("n0.exe");
    desktop_.Click(list.columns[kName].Center());
    std::this_thread::sleep_for(1200ms);
    {
        SCOPED_TRACE("sorted by name");
        int started = 0;
        ASSERT_NO_FATAL_FAILURE(PickLower("n0.exe", 3, [&](int) {
            const std::string name = "a" + std::to_string(started++) + ".exe";
            Install(name, QUELVO_WORKER);
            pids_[name] = Start(name);
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Picks, ThePickInAListThatReSorts, testing::Values(Pick::Mouse, Pick::ListKeys),
                         [](const testing::TestParamInfo<Pick>& info) { return PickName(info.param); });

}  // namespace
}  // namespace acceptance
