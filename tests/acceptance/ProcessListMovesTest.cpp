// A row of the process list, at the top or scrolled down, that moves or
// goes while the user works it: processes above it end, or start and sort
// in above it, or one below it ends, while its Priority list is dropped
// down; its own process ends under its list or its menu. The list is
// worked by the mouse, by the keys, and by the keys with the pointer
// resting where the list opened. What the user meant stays with the
// process they chose: the list shows against its row (a sorted list keeps
// the row in its place while its list is open), a pick sets that process's
// priority, and nothing meant for a process that ended reaches another.
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

namespace acceptance {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kName = 2, kPriority = 3, kRule = 4;
const std::vector<std::string> kPriorities = {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};

// The item of a nice value, as the list shows it.
std::size_t ItemOf(int nice)
{
    if (nice >= 15) return 0;
    if (nice >= 5) return 1;
    if (nice >= -2) return 2;
    if (nice >= -7) return 3;
    return nice >= -15 ? 4 : 5;
}
constexpr int kNiceOf[] = {19, 10, 0, -5, -10, -20};

// The processes' rows, unsorted, in the order they start: two above the
// first marked one, which is followed by others; the marked ones carry a
// rule, so their rows are those whose rule cell shows text.
const std::vector<std::string> kStarted = {"a0.exe", "a1.exe", "m0.exe", "b0.exe", "m1.exe", "m2.exe", "z0.exe"};

class MovingRows : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Write("Quelvo.ini", RoomyWindow(Page::Processes) +
                                "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n[Rules]\nRuleStrings=m0.exe?Ignore|"
                                "m1.exe?Ignore|m2.exe?Ignore\n");
        for (int k = 0; k < fillersAbove_; ++k) Begin(Filler('f', k));
        for (const std::string& name : kStarted) pids_[name] = StartBurner(name);
        for (int k = 0; k < fillersBelow_; ++k) Begin(Filler('g', k));
        ASSERT_TRUE(OpenWindow());
        // Below the fillers the marked rows show once the list is scrolled.
        if (fillersAbove_ == 0) {
            ASSERT_TRUE(WaitFor([&] { return Marked().size() == 3; })) << "no rows for m0, m1 and m2";
        }
        for (const auto& [name, pid] : pids_) nices_[pid] = NiceOf(pid);
    }

    // The rows of the marked processes, top to bottom, in the list read:
    // text inside the cell, where no focus rectangle runs.
    std::vector<std::size_t> Marked(ListView* list = nullptr) const
    {
        constexpr int kButton = 20;
        const Picture shot = Shot();
        const ListView read = ReadList(shot, Inside());
        if (list) *list = read;
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; read.Found() && kRule < read.columns.size() && row < read.rows.size(); ++row) {
            Rect cell = read.Cell(row, kRule).Inset(3);
            cell.right -= kButton * scale_;
            if (shot.Count(Dark, cell) > 4) rows.push_back(row);
        }
        return rows;
    }
    Window OpenPopup() const { return desktop_.WaitPopup(configurator_, 0ms); }

    // Ends processes of the scenario, as they end on their own.
    void End(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            Stop(pids_[name], 10s);
            nices_.erase(pids_[name]);
            pids_.erase(name);
        }
    }
    // A process started while the window shows, its nice value noted.
    void Begin(const std::string& name)
    {
        pids_[name] = StartBurner(name);
        nices_[pids_[name]] = NiceOf(pids_[name]);
    }

    // Every process of the scenario still runs with the nice value it had,
    // but the one the user set.
    void ExpectOthersUntouched(const std::string& set = "")
    {
        for (const auto& [name, pid] : pids_) {
            if (name == set) continue;
            EXPECT_TRUE(Alive(pid)) << name << " ended";
            EXPECT_EQ(NiceOf(pid), nices_[pid]) << name << " got another priority";
        }
        EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
    }

    static std::string Filler(char letter, int k)
    {
        return letter + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".exe";
    }

    // Unmarked processes whose rows come before and after the scenario's
    // (the list unsorted, in the order they start): a list long enough to
    // scroll, and room to scroll the marked rows to its middle.
    int fillersAbove_ = 0, fillersBelow_ = 0;
    std::map<std::string, pid_t> pids_;
    std::map<pid_t, int> nices_;
};

class TheRowUnderAnOpenList : public MovingRows, public testing::WithParamInterface<Pick> {
protected:
    // How the user takes an item: with the pointer resting where the list
    // opened, by the keys.
    static Pick Choice() { return GetParam() == Pick::Pointer ? Pick::ListKeys : GetParam(); }

    // The marked row at `mark` (among the marked) has its Priority list
    // dropped down; `move` makes the row move, which `moved` tells from the
    // rows then marked. The list shows against its row or closes; the user
    // picks one item lower there, and the marked process gets it.
    void PickWhileTheRowMoves(std::size_t mark, const std::string& name, const std::function<void()>& move,
                              const std::function<bool(const std::vector<std::size_t>&)>& moved)
    {
        ListView list;
        std::vector<std::size_t> marked = Marked(&list);
        ASSERT_GT(marked.size(), mark);
        const pid_t pid = pids_[name];
        const std::size_t from = ItemOf(NiceOf(pid));
        if (from == 0) GTEST_SKIP() << "the test runs at the lowest priority: nothing lower to pick";
        const std::size_t to = from - 1;
        const Window popup = OpenCellList(list, marked[mark], kPriority, GetParam());
        ASSERT_NE(popup, 0u) << "no list drops down";

        move();
        ASSERT_TRUE(WaitFor([&] { return moved(marked = Marked(&list)); })) << "the row does not move";
        const Rect cell = list.Cell(marked[mark], kPriority);
        const int slack = 3 * scale_;
        const auto against = [&] {
            if (!desktop_.Mapped(popup)) return true;
            const Rect box = desktop_.Geometry(popup);
            return std::abs(box.top - cell.bottom) <= slack || std::abs(box.bottom - cell.top) <= slack;
        };
        ASSERT_TRUE(WaitFor(against, 3s)) << "the list stays where it opened, over another row: its top at "
                                          << desktop_.Geometry(popup).top << ", the row's cell from " << cell.top
                                          << " to " << cell.bottom;
        if (desktop_.Mapped(popup)) {
            // A list that moved with its row under a resting pointer still
            // shows the value highlighted: the keys step from there.
            EXPECT_TRUE(WaitFor([&] { return Highlighted(popup, from, kPriorities.size()); }, 3s))
                << "the list shows another item than the value highlighted";
            ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, kPriorities, from, to, Choice()));
        } else {
            // Closed: nothing was taken; the user opens it again on the row.
            std::this_thread::sleep_for(1200ms);
            EXPECT_EQ(NiceOf(pid), kNiceOf[from]) << "a list closed under the moving row set a value";
            ASSERT_TRUE(WaitFor([&] { return moved(marked = Marked(&list)); }));
            const Window again = OpenCellList(list, marked[mark], kPriority, GetParam());
            ASSERT_NE(again, 0u) << "no list drops down again";
            ASSERT_NO_FATAL_FAILURE(ChooseInList(again, kPriorities, from, to, Choice()));
        }
        EXPECT_TRUE(WaitFor([&] { return NiceOf(pid) == kNiceOf[to]; })) << name << " has nice " << NiceOf(pid);
        nices_[pid] = kNiceOf[to];
        ExpectOthersUntouched();
    }

    // The scenario's steps, each with a list open on a marked row.
    void AboveEnd()
    {
        SCOPED_TRACE("processes above the row end");
        const std::vector<std::size_t> before = Marked();
        ASSERT_EQ(before.size(), 3u);
        ASSERT_NO_FATAL_FAILURE(PickWhileTheRowMoves(
            0, "m0.exe", [&] { End({"a0.exe", "a1.exe"}); },
            [&](const std::vector<std::size_t>& marked) { return marked.size() == 3 && marked[0] + 2 == before[0]; }));
    }
    void BelowEnds()
    {
        SCOPED_TRACE("a process below the row ends");
        const std::vector<std::size_t> before = Marked();
        ASSERT_EQ(before.size(), 3u);
        ASSERT_NO_FATAL_FAILURE(PickWhileTheRowMoves(
            0, "m0.exe", [&] { End({"b0.exe"}); },
            [&](const std::vector<std::size_t>& marked) {
                return marked.size() == 3 && marked[0] == before[0] && marked[1] + 1 == before[1];
            }));
    }
    void OwnEnds()
    {
        SCOPED_TRACE("the row's own process ends under its list");
        ListView list;
        const std::vector<std::size_t> marked = Marked(&list);
        ASSERT_EQ(marked.size(), 3u);
        const Window popup = OpenCellList(list, marked[0], kPriority, GetParam());
        ASSERT_NE(popup, 0u) << "no list drops down";
        const Rect place = desktop_.Geometry(popup);
        End({"m0.exe"});
        ASSERT_TRUE(WaitFor([&] { return Marked().size() == 2; })) << "the row of m0 stays";
        // The user, who saw the list a moment ago, takes an item of it.
        if (GetParam() == Pick::Mouse) {
            desktop_.Click(ItemAt(place, 0, kPriorities.size()));
        } else {
            desktop_.Keys("Up");
            desktop_.Keys("Return");
        }
        std::this_thread::sleep_for(1500ms);
        ExpectOthersUntouched();
        desktop_.Keys("Escape");
        ASSERT_TRUE(NoPopup());
    }
    void StartAbove()
    {
        SCOPED_TRACE("processes start that sort in above the row");
        ListView list;
        std::vector<std::size_t> marked = Marked(&list);
        ASSERT_EQ(marked.size(), 2u);
        // Sorted by name: "c" comes before "m", at the top.
        desktop_.Click(list.columns[kName].Center());
        ASSERT_TRUE(WaitFor([&] { return Marked().size() == 2; }));
        std::this_thread::sleep_for(1200ms);
        marked = Marked(&list);
        const std::size_t before = marked[1], rows = list.rows.size();
        const pid_t pid = pids_["m2.exe"];
        const std::size_t from = ItemOf(NiceOf(pid));
        if (from == 0) GTEST_SKIP() << "the test runs at the lowest priority: nothing lower to pick";
        const Window popup = OpenCellList(list, before, kPriority, GetParam());
        ASSERT_NE(popup, 0u) << "no list drops down";
        // While its list is open the row keeps its place: the new rows
        // wait at the end of the list.
        Begin("c0.exe");
        Begin("c1.exe");
        ASSERT_TRUE(WaitFor([&] { return List().rows.size() >= rows + 2 || Marked(&list) != marked; }))
            << "no rows for c0 and c1";
        std::this_thread::sleep_for(1200ms);
        EXPECT_EQ(Marked(&list), marked) << "the row left its place under its open list";
        ASSERT_TRUE(desktop_.Mapped(popup)) << "the list closed";
        const Rect cell = list.Cell(before, kPriority);
        const Rect box = desktop_.Geometry(popup);
        EXPECT_TRUE(std::abs(box.top - cell.bottom) <= 3 * scale_ || std::abs(box.bottom - cell.top) <= 3 * scale_)
            << "the list lies elsewhere than against its row";
        ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, kPriorities, from, from - 1, Choice()));
        EXPECT_TRUE(WaitFor([&] { return NiceOf(pid) == kNiceOf[from - 1]; })) << "m2 has nice " << NiceOf(pid);
        nices_[pid] = kNiceOf[from - 1];
        ExpectOthersUntouched();
        // Closed, the list sorts them in above it.
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<std::size_t> now = Marked();
            return now.size() == 2 && now[1] == before + 2;
        })) << "the new rows do not sort in";
    }
};

TEST_P(TheRowUnderAnOpenList, KeepsWhatTheUserMeantForItsProcess)
{
    ASSERT_NO_FATAL_FAILURE(AboveEnd());
    ASSERT_NO_FATAL_FAILURE(BelowEnds());
    ASSERT_NO_FATAL_FAILURE(OwnEnds());
    ASSERT_NO_FATAL_FAILURE(StartAbove());
}

INSTANTIATE_TEST_SUITE_P(Picks, TheRowUnderAnOpenList, testing::Values(Pick::Mouse, Pick::ListKeys, Pick::Pointer),
                         [](const testing::TestParamInfo<Pick>& info) { return PickName(info.param); });

// The same in a list scrolled down: the marked rows in the middle of a
// view whose top rows are scrolled away.
class TheRowUnderAnOpenListScrolled : public TheRowUnderAnOpenList {
protected:
    TheRowUnderAnOpenListScrolled()
    {
        fillersAbove_ = 24;
        fillersBelow_ = 20;
    }
    // The wheel, a notch at a time, until the first marked row sits between
    // the view's fifth row and its middle.
    void ScrollToTheMarkedRows()
    {
        GiveTheListTheKeyboard();
        ListView list;
        for (int notch = 0; notch < 40; ++notch) {
            const std::vector<std::size_t> marked = Marked(&list);
            if (marked.size() == 3 && marked[0] >= 4 && marked[0] <= list.rows.size() / 2) return;
            Wheel(1);
        }
        FAIL() << "the wheel does not bring the marked rows to the middle of the view";
    }
};

TEST_P(TheRowUnderAnOpenListScrolled, KeepsWhatTheUserMeantForItsProcess)
{
    ASSERT_NO_FATAL_FAILURE(ScrollToTheMarkedRows());
    ASSERT_NO_FATAL_FAILURE(AboveEnd());
    ASSERT_NO_FATAL_FAILURE(BelowEnds());
    ASSERT_NO_FATAL_FAILURE(OwnEnds());
}

INSTANTIATE_TEST_SUITE_P(Picks, TheRowUnderAnOpenListScrolled,
                         testing::Values(Pick::Mouse, Pick::ListKeys, Pick::Pointer),
                         [](const testing::TestParamInfo<Pick>& info) { return PickName(info.param); });

class TheRowUnderItsMenu : public MovingRows {
protected:
    // A right-click on a row's name, and the menu once it shows its items.
    void OpenMenuOn(const ListView& list, std::size_t row, Window& menu)
    {
        desktop_.Click(list.Cell(row, kName).Center(), 3);
        menu = WaitPopup();
        ASSERT_NE(menu, 0u) << "no menu";
        ASSERT_TRUE(WaitFor([&] { return PopupLines(menu).size() == 2u; }));
    }
};

TEST_F(TheRowUnderItsMenu, ActsOnNoOtherProcessWhenItsOwnEnds)
{
    ListView list;
    const std::vector<std::size_t> marked = Marked(&list);
    ASSERT_EQ(marked.size(), 3u);
    Window menu = 0;
    ASSERT_NO_FATAL_FAILURE(OpenMenuOn(list, marked[0], menu));
    End({"m0.exe"});
    // The menu breaks the list's lines where it covers them: two ticks of
    // the list see the process gone.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(desktop_.Mapped(menu));
    ASSERT_TRUE(ClickPopupLine(menu, 0));  // "&Close This Process"
    std::this_thread::sleep_for(1500ms);
    ExpectOthersUntouched();
    // A menu opened on a row whose process runs acts on it.
    const std::vector<std::size_t> left = Marked(&list);
    ASSERT_EQ(left.size(), 2u);
    Window again = 0;
    ASSERT_NO_FATAL_FAILURE(OpenMenuOn(list, left[0], again));
    ASSERT_TRUE(ClickPopupLine(again, 1));  // "&Forced Termination of Process"
    EXPECT_TRUE(WaitFor([&] { return Ended(pids_["m1.exe"]); })) << "m1 still runs";
    nices_.erase(pids_["m1.exe"]);
    pids_.erase("m1.exe");
    ExpectOthersUntouched();
}

}  // namespace
}  // namespace acceptance
