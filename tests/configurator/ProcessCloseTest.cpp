// The process list on real child processes: closing asks a process without
// a window to end, forced termination kills one that will not, and a class
// changed by another program shows at the next tick. Both lists' popup
// menus open as a user opens them: a right click, Shift+F10, the Menu key.
#include "tests/configurator/ConfiguratorFixture.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "components/treelist/cxTL.h"
#include "engine/ProcessOverrideRule.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/menus.h"
#include "tests/common/live.h"

using namespace configuratortest;
using namespace std::chrono_literals;
namespace live = quelvo::test::live;

namespace {

// The popup menu a right click or a menu key opens, caught where it would
// show; the item of the given caption is the user's pick.
class MenuCatcher {
public:
    MenuCatcher()
    {
        hostlib::TPopupMenu::SetTracker([this](hostlib::TPopupMenu* menu, int, int) -> hostlib::TMenuItem* {
            shown.push_back(menu);
            if (whileOpen) whileOpen();
            for (int i = 0; i < menu->Items()->Count(); ++i)
                if (menu->Items()->Items(i)->Caption() == pick) return menu->Items()->Items(i);
            return nullptr;
        });
    }
    ~MenuCatcher() { hostlib::TPopupMenu::SetTracker(nullptr); }
    MenuCatcher(const MenuCatcher&) = delete;
    MenuCatcher& operator=(const MenuCatcher&) = delete;

    std::vector<hostlib::TComponent*> shown;
    std::string pick;
    // What happens while the menu is open, before the pick.
    std::function<void()> whileOpen;
};

class RealProcessTest : public ConfiguratorTest {
protected:
    void SetUp() override
    {
        ConfiguratorTest::SetUp();
        // Another program's processes would come, go and exec among the rows.
        if (::geteuid() == 0) {
            ASSERT_TRUE(live::Sealed()) << "not in a pid namespace of its own";
        }
    }
    void TearDown() override
    {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ConfiguratorTest::TearDown();
    }
    pid_t StartChild(bool ignoreTerm)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Gone with the test, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // As a program started afresh: nothing blocked.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGTERM, ignoreTerm ? SIG_IGN : SIG_DFL);
            for (;;) ::pause();
        }
        children_.push_back(pid);
        return pid;
    }
    // The signal that ended the child, 0 while it runs on.
    int EndedBy(pid_t pid, std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children_, pid);
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < end);
        return 0;
    }
    TcxTreeListNode* RowOf(pid_t pid)
    {
        const ProcessObject* record = watcher->FindProcess(static_cast<DWORD>(pid));
        return record ? static_cast<TcxTreeListNode*>(record->UserData) : nullptr;
    }
    // The screen point in the middle of a row's name cell.
    POINT NameCellOf(TcxTreeList* list, TcxTreeListNode* row, int column)
    {
        auto* controller = static_cast<TcxTreeListController*>(list->Controller());
        const TcxTreeListEditCellViewInfo* cell = controller->GetCellFromViewInfoEx(list->GetColumn(column), row);
        if (!cell) return POINT{-1, -1};
        const RECT& r = cell->EditRect;
        return list->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    void RightClick(POINT screen)
    {
        Screen().Click(screen, quelvo::win::MouseButton::Right);
        Pump();
    }
    // The process tab showing every process, the row of `pid` in view.
    TcxTreeList* ShowProcessesWithRowOf(pid_t pid)
    {
        Open();
        form->HideLowCheckBox->SetChecked(false);
        form->PageControl->SetActivePage(form->ProcessTabSheet);
        Ticks(1);
        TcxTreeList* list = form->cxTreeListProcesses;
        if (TcxTreeListNode* row = RowOf(pid)) list->MakeNodeVisible(row);
        Pump();
        return list;
    }

private:
    std::vector<pid_t> children_;
};

TEST_F(RealProcessTest, CloseEndsASleepingChildAndForcedTerminationOneThatIgnoresTheRequest)
{
    const pid_t sleeping = StartChild(false);
    const pid_t stubborn = StartChild(true);
    std::this_thread::sleep_for(50ms);  // its signal disposition is set
    Open();
    form->HideLowCheckBox->SetChecked(false);
    Ticks(1);
    ASSERT_NE(RowOf(sleeping), nullptr);
    ASSERT_NE(RowOf(stubborn), nullptr);

    RowOf(sleeping)->SetFocused(true);
    form->TerminateNowClick(form);
    EXPECT_EQ(EndedBy(sleeping), SIGTERM);
    Ticks(1);
    EXPECT_EQ(watcher->FindProcess(static_cast<DWORD>(sleeping)), nullptr) << "its row went with its record";

    RowOf(stubborn)->SetFocused(true);
    form->TerminateNowClick(form);
    EXPECT_EQ(EndedBy(stubborn, 300ms), 0) << "still running";
    Ticks(1);
    ASSERT_NE(RowOf(stubborn), nullptr);
    RowOf(stubborn)->SetFocused(true);
    form->TerminateProcessHarshly1Click(form);
    EXPECT_EQ(EndedBy(stubborn), SIGKILL);
}

TEST_F(RealProcessTest, AClassChangedByAnotherProgramShowsAtTheNextTick)
{
    const pid_t child = StartChild(false);
    Open();
    form->HideLowCheckBox->SetChecked(false);
    Ticks(1);
    ASSERT_NE(RowOf(child), nullptr);
    // The class the run started in: under nice that is not Normal.
    const int started = live::StartingNice();
    EXPECT_EQ(RowOf(child)->GetText(3), PriorityDisplayName(quelvo::sys::ClassOfNice(started)));

    // Lowering needs no privilege; each step is made behind the list's back.
    const int lower = std::max(7, started);
    const auto nice = [child](int value) { ::setpriority(PRIO_PROCESS, static_cast<id_t>(child), value); };
    const auto idle = [child](int) {
        sched_param param{};
        ::sched_setscheduler(child, SCHED_IDLE, &param);
    };
    const struct {
        std::function<void(int)> change;
        int value;
        std::string shown;
    } steps[] = {{nice, lower, PriorityDisplayName(quelvo::sys::ClassOfNice(lower))}, {nice, 19, "Low"}, {idle, 0, "Low"}};
    for (const auto& step : steps) {
        step.change(step.value);
        Ticks(1);
        ASSERT_NE(RowOf(child), nullptr);
        EXPECT_EQ(RowOf(child)->GetText(3), step.shown) << step.value;
    }
}

TEST_F(RealProcessTest, ARowsMenuOpensByRightClickAndMenuKeysAndItsItemsEndTheProcess)
{
    const pid_t sleeping = StartChild(false);
    const pid_t stubborn = StartChild(true);
    std::this_thread::sleep_for(50ms);  // its signal disposition is set
    TcxTreeList* list = ShowProcessesWithRowOf(sleeping);
    ASSERT_NE(RowOf(sleeping), nullptr);
    ASSERT_NE(RowOf(stubborn), nullptr);

    MenuCatcher menus;
    menus.pick = "&Close This Process";
    RightClick(NameCellOf(list, RowOf(sleeping), 2));
    ASSERT_EQ(menus.shown.size(), 1u) << "a right click on a row";
    EXPECT_EQ(menus.shown[0], form->FindComponent("ProcessPopupMenu"));
    EXPECT_EQ(EndedBy(sleeping), SIGTERM) << "the right-clicked row's process";

    menus.pick.clear();
    list->SetFocus();
    // In view first: a row that scrolls the list gives up the focus.
    list->MakeNodeVisible(RowOf(stubborn));
    Pump();
    RowOf(stubborn)->SetFocused(true);
    Pump();
    KeyWith(VK_SHIFT, VK_F10);
    Key(VK_APPS);
    ASSERT_EQ(menus.shown.size(), 3u) << "Shift+F10 and the Menu key";
    EXPECT_EQ(menus.shown[1], form->FindComponent("ProcessPopupMenu"));
    EXPECT_EQ(menus.shown[2], form->FindComponent("ProcessPopupMenu"));

    menus.pick = "&Forced Termination of Process";
    Key(VK_APPS);
    ASSERT_EQ(menus.shown.size(), 4u);
    EXPECT_EQ(list->FocusedNode(), RowOf(stubborn));
    EXPECT_EQ(EndedBy(stubborn), SIGKILL);
}

TEST_F(RealProcessTest, TheRuleListsMenuOpensOnARowOnItsEmptyPartAndByKeysAndDeletesTheRule)
{
    Open();
    form->PageControl->SetActivePage(form->ConfigTabSheet);
    form->AddRuleForFile("/opt/a.exe", "Ignore");
    Pump();
    TcxTreeList* list = form->cxTreeListRules;
    ASSERT_EQ(list->Count(), 1);

    MenuCatcher menus;
    const POINT empty = list->ClientToScreen(POINT{list->ClientWidth() / 2, list->ClientHeight() - 4});
    RightClick(empty);
    list->SetFocus();
    Pump();
    KeyWith(VK_SHIFT, VK_F10);
    Key(VK_APPS);
    ASSERT_EQ(menus.shown.size(), 3u) << "on the empty part, Shift+F10, the Menu key";
    for (hostlib::TComponent* menu : menus.shown) EXPECT_EQ(menu, form->FindComponent("RulePopupMenu"));

    menus.pick = "&Delete Rule";
    RightClick(NameCellOf(list, list->Items(0), 0));
    ASSERT_EQ(menus.shown.size(), 4u) << "on a row";
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(watcher->Rules().empty());
}

TEST_F(RealProcessTest, AMenuWhoseRowsProcessEndsWhileItIsOpenEndsNoOtherProcess)
{
    const pid_t chosen = StartChild(false);
    const pid_t next = StartChild(false);
    TcxTreeList* list = ShowProcessesWithRowOf(chosen);
    ASSERT_NE(RowOf(chosen), nullptr);
    ASSERT_NE(RowOf(next), nullptr);

    MenuCatcher menus;
    // The chosen process ends while the menu is open; a tick drops its
    // row, and the focus passes to the next one, ours: the test runs
    // sealed, so no other program's process lies between the two.
    menus.pick = "&Forced Termination of Process";
    menus.whileOpen = [&] {
        ::kill(chosen, SIGKILL);
        EndedBy(chosen);
        Ticks(1);
        EXPECT_NE(list->FocusedNode(), nullptr);
    };
    RightClick(NameCellOf(list, RowOf(chosen), 2));
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(EndedBy(next, 300ms), 0) << "the menu ended the process of the row after";

    // A menu opened on the row the focus passed to acts on it.
    menus.whileOpen = nullptr;
    ASSERT_NE(RowOf(next), nullptr);
    RightClick(NameCellOf(list, RowOf(next), 2));
    ASSERT_EQ(menus.shown.size(), 2u);
    EXPECT_NE(EndedBy(next), 0) << "the row's process runs on";
}

}  // namespace
