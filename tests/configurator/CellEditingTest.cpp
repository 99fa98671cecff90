// The two lists edited as a user edits them: a click on a cell's button
// drops its list down under the cell and a click on an entry picks it;
// what the window then does with the process, the engine's rules and the
// settings file.
#include "tests/configurator/ListsFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "components/editors/cxComboBox.h"

using namespace configuratortest;
using namespace hostlib;

namespace {

class CellEditingTest : public ScriptedTest {
protected:
    void OpenWithProcesses()
    {
        fake.AddProcess(100, "/usr/bin/hog.exe");
        fake.AddProcess(101, "/usr/bin/hog.exe");
        fake.AddProcess(102, "/usr/bin/calm.exe");
        AddTrayWithoutWindow();
        Open();
        form->HideLowCheckBox->SetChecked(false);
        Tick(2);
    }
    static TcxComboBox* Editor(TcxTreeList* list)
    {
        return dynamic_cast<TcxComboBox*>(list->Controller()->EditingController()->Edit());
    }
    // Clicks the button a combo cell always shows; the list drops down.
    void ClickCellButton(TcxTreeList* list, TcxTreeListNode* row, int column)
    {
        Pump();
        TcxTreeListEditCellViewInfo* cell = Cell(list, row, column);
        ASSERT_NE(cell, nullptr) << "the row is not in view";
        const RECT r = cell->EditRect;
        Screen().Click(list->ClientToScreen(POINT{r.right - 6, (r.top + r.bottom) / 2}));
        Pump();
        ASSERT_NE(Editor(list), nullptr) << "no editor on the cell";
        ASSERT_TRUE(Editor(list)->DroppedDown()) << "the list did not drop down";
    }
    // Clicks an entry of the dropped-down list.
    void PickEntry(TcxTreeList* list, const std::string& entry)
    {
        TcxComboBox* edit = Editor(list);
        ASSERT_NE(edit, nullptr);
        TcxComboBoxListBox* box = edit->ComboLookupData()->ComboList();
        const int index = edit->ActiveProperties()->Items()->IndexOf(entry);
        ASSERT_GE(index, 0) << entry;
        const int h = box->GetItemHeight(index);
        const POINT p = box->ClientToScreen(POINT{box->Width() / 2, h * index + h / 2});
        Screen().MoveMouse(p);
        Screen().ButtonDown(p);
        Screen().ButtonUp(p);
        Pump();
    }
    void Pick(TcxTreeList* list, TcxTreeListNode* row, int column, const std::string& entry)
    {
        ClickCellButton(list, row, column);
        PickEntry(list, entry);
    }
    // Clicks a cell's text; its editor opens, the list stays closed.
    void ClickCellText(TcxTreeList* list, TcxTreeListNode* row, int column)
    {
        Pump();
        TcxTreeListEditCellViewInfo* cell = Cell(list, row, column);
        ASSERT_NE(cell, nullptr) << "the row is not in view";
        const RECT r = cell->EditRect;
        Screen().Click(list->ClientToScreen(POINT{r.left + 8, (r.top + r.bottom) / 2}));
        Pump();
        ASSERT_NE(Editor(list), nullptr) << "no editor on the cell";
        ASSERT_FALSE(Editor(list)->DroppedDown());
    }
    void AltDown()
    {
        Screen().KeyDown(VK_MENU);
        Screen().PressKey(VK_DOWN);
        Screen().KeyUp(VK_MENU);
        Pump();
    }
    // A way to pick an entry by keyboard in a cell whose editor is open.
    struct KeyPick {
        const char* how;
        std::function<void()> keys;
    };
    void OpenThenDown() { AltDown(); Press(VK_DOWN); }
    void OpenDownReturn() { AltDown(); Press(VK_DOWN); Press(VK_RETURN); }
    void Type(const char* text)
    {
        Screen().TypeText(text);
        Pump();
    }
    void Press(int vk)
    {
        Screen().PressKey(vk);
        Pump();
    }
};

TEST_F(CellEditingTest, APriorityPickedInTheCellsListIsSetAndTheEditorCloses)
{
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    ClickCellButton(Processes(), Row(101), 3);
    EXPECT_TRUE(fake.priorityChanges.empty()) << "opening the list sets nothing";
    EXPECT_EQ(Processes()->FocusedNode(), Row(101));
    PickEntry(Processes(), "Below Normal");
    ASSERT_EQ(fake.priorityChanges.size(), 1u);
    EXPECT_EQ(fake.priorityChanges[0].pid, 101u);
    EXPECT_EQ(fake.priorityChanges[0].priorityClass, 0x4000u);
    EXPECT_EQ(Processes()->FocusedNode(), nullptr) << "the row gives up the focus";
    EXPECT_EQ(Processes()->Controller()->EditingController()->Edit(), nullptr) << "the editor closed";
    EXPECT_EQ(Row(101)->GetText(3), "Below Normal");
    Tick();
    EXPECT_EQ(Row(101)->GetText(3), "Below Normal") << "as the system reports it";
    EXPECT_EQ(Row(100)->GetText(3), "Normal");
    EXPECT_EQ(WaitingRequest(), 1);
}

// The priority list posts each entry it moves to at once, and its handler
// takes the focus off the row while the editor is still at work.
TEST_F(CellEditingTest, APriorityPickedByKeyboardIsSetAndTheEditorCloses)
{
    struct Case {
        KeyPick pick;
        const char* text;
        DWORD priorityClass;
    };
    const Case cases[] = {
        {{"Alt+Down, Down", [this] { OpenThenDown(); }}, "Above Normal", 0x8000},
        {{"Alt+Down, Down, Return", [this] { OpenDownReturn(); }}, "Above Normal", 0x8000},
        {{"a typed first letter", [this] { Type("b"); }}, "Below Normal", 0x4000},
    };
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick.how);
        fake.priorityChanges.clear();
        ASSERT_EQ(Row(101)->GetText(3), "Normal");
        ClickCellText(Processes(), Row(101), 3);
        if (HasFatalFailure()) return;
        c.pick.keys();
        ASSERT_EQ(fake.priorityChanges.size(), 1u);
        EXPECT_EQ(fake.priorityChanges[0].pid, 101u);
        EXPECT_EQ(fake.priorityChanges[0].priorityClass, c.priorityClass);
        EXPECT_EQ(Row(101)->GetText(3), c.text);
        EXPECT_EQ(Processes()->FocusedNode(), nullptr) << "the row gives up the focus";
        EXPECT_EQ(Editor(Processes()), nullptr) << "the editor closed";
        // The list goes on taking clicks, and the tick brings back what the
        // system reports.
        ClickCellText(Processes(), Row(100), 3);
        Press(VK_ESCAPE);
        if (TcxTreeListNode* row = Processes()->FocusedNode()) row->SetFocused(false);
        ProcessWatcher::SetPidPriority(101, NORMAL_PRIORITY_CLASS);
        Tick();
    }
}

TEST_F(CellEditingTest, ARulePickedByKeyboardReachesBothLists)
{
    const KeyPick picks[] = {
        {"a typed first letter", [this] { Type("i"); }},
        {"Alt+Down, a typed first letter, Return", [this] { AltDown(); Type("i"); Press(VK_RETURN); }},
    };
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    for (const KeyPick& pick : picks) {
        SCOPED_TRACE(pick.how);
        ClickCellText(Processes(), Row(100), 4);
        if (HasFatalFailure()) return;
        pick.keys();
        for (DWORD pid : {100u, 101u}) EXPECT_EQ(Row(pid)->GetText(4), "Ignore") << pid;
        EXPECT_EQ(RuleRows(), "hog.exe=Ignore");
        EXPECT_EQ(Editor(Processes()), nullptr) << "the editor closed";
        cfg::Watcher().SetRule("hog.exe", "");
        form->UpdateProcessRuleColumn("hog.exe", "");
        form->SyncRuleRows("hog.exe", "", nullptr);
    }
}

// A list dropped down from a row whose process list changes under it:
// the list stays open against its row and a pick reaches the row's
// process; a sorted list keeps the row in its place until the list closes.
class AnOpenList : public CellEditingTest {
protected:
    // Whether the open list lies against its editor, below or above it.
    ::testing::AssertionResult AgainstItsRow()
    {
        TcxComboBox* edit = Editor(Processes());
        if (!edit || !edit->DroppedDown()) return ::testing::AssertionFailure() << "the list closed";
        const POINT top = edit->ClientToScreen(POINT{0, 0});
        const int bottom = top.y + edit->Height();
        TcxCustomEditPopupWindow* popup = edit->PopupWindow();
        if (std::abs(popup->Top() - bottom) <= 4 || std::abs(popup->Top() + popup->Height() - top.y) <= 4)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the list lies at " << popup->Top() << ", its row's editor from " << top.y
                                             << " to " << bottom;
    }
    void PickAndExpect(DWORD pid)
    {
        fake.priorityChanges.clear();
        PickEntry(Processes(), "Below Normal");
        ASSERT_EQ(fake.priorityChanges.size(), 1u);
        EXPECT_EQ(fake.priorityChanges[0].pid, pid) << "the pick reaches the row the list was opened on";
        ProcessWatcher::SetPidPriority(pid, NORMAL_PRIORITY_CLASS);
        Tick();
    }
    // Where a process's row stands in the list, from the top.
    std::size_t PlaceOf(DWORD pid) const
    {
        for (int i = 0; i < Processes()->Count(); ++i)
            if (static_cast<ProcessObject*>(Processes()->Items(i)->Data())->Pid == pid) return static_cast<std::size_t>(i);
        return SIZE_MAX;
    }
};

TEST_F(AnOpenList, GoesWithItsRowAsProcessesComeAndGoAndClosesOnlyWithItsProcess)
{
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    ClickCellButton(Processes(), Row(101), 3);
    fake.EndProcess(102);
    fake.AddProcess(103, "/usr/bin/new.exe");
    Tick();
    ASSERT_EQ(Row(102), nullptr);
    EXPECT_TRUE(AgainstItsRow()) << "below it";
    EXPECT_EQ(Processes()->FocusedNode(), Row(101));
    PickAndExpect(101);

    // A process above it ends: the row moves up, its list with it.
    ClickCellButton(Processes(), Row(101), 3);
    fake.EndProcess(100);
    Tick();
    EXPECT_TRUE(AgainstItsRow()) << "above it";
    EXPECT_EQ(Processes()->FocusedNode(), Row(101));
    PickAndExpect(101);

    // The list's own process ends: the list and its editor go, nothing is
    // set; the row that takes its place takes the focus, with no editor
    // open on it.
    ClickCellButton(Processes(), Row(101), 3);
    const TcxTreeListNode* next = Row(101)->GetNextVisible();
    fake.priorityChanges.clear();
    fake.EndProcess(101);
    Tick();
    EXPECT_EQ(Editor(Processes()), nullptr);
    EXPECT_EQ(Processes()->FocusedNode(), next);
    EXPECT_TRUE(fake.priorityChanges.empty());
}

TEST_F(AnOpenList, KeepsItsRowInPlaceInASortedListUntilItCloses)
{
    struct Case {
        const char* how;
        int column;
        TcxDataSortOrder order;
        std::function<void()> before;  // the use of the tick before the list opens
        std::function<void()> move;    // what sorts row 101 elsewhere, for each tick after
    };
    const Case cases[] = {
        {"by use, others getting busier", 0, soDescending, [this] { Busy(101, 30); },
         [this] { Busy(100, 20); Busy(102, 10); Busy(101, 1); }},
        {"by name, processes starting above", 2, soAscending, [] {},
         [this] {
             if (!Record(104)) fake.AddProcess(104, "/usr/bin/aaa.exe");
             if (!Record(105)) fake.AddProcess(105, "/usr/bin/abc.exe");
         }},
    };
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Processes()->GetColumn(c.column)->SetSortOrder(c.order);
        c.before();
        Tick();
        ClickCellButton(Processes(), Row(101), 3);
        if (HasFatalFailure()) return;
        const std::size_t place = PlaceOf(101);
        for (int tick = 0; tick < 2; ++tick) {
            c.move();
            Tick();
            EXPECT_EQ(PlaceOf(101), place) << "the row keeps its place";
            EXPECT_TRUE(AgainstItsRow());
        }
        c.move();
        PickAndExpect(101);
        // Closed, the list sorts again at the next tick.
        c.move();
        Tick();
        EXPECT_NE(PlaceOf(101), place) << "the list sorts the row elsewhere";
        Processes()->ClearSorting();
    }
}

// A busy list: each tick the uses change, processes end above and below
// the open list's row and others start; the rule list stays with its row,
// which keeps its place and the focus.
TEST_F(AnOpenList, StaysWithItsRowThroughBusyTicksInAListSortedByUse)
{
    OpenWithProcesses();
    fake.AddProcess(104, "/usr/bin/p104.exe");
    fake.AddProcess(105, "/usr/bin/hog.exe");
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    Processes()->GetColumn(0)->SetSortOrder(soDescending);
    Busy(100, 40);
    Busy(101, 20);
    Busy(104, 10);
    Tick();
    ClickCellButton(Processes(), Row(101), 4);
    if (HasFatalFailure()) return;
    const std::size_t place = PlaceOf(101);
    const std::function<void()> ticks[] = {
        [this] { Busy(104, 60); Busy(101, 1); },
        [this] { fake.EndProcess(100); Busy(105, 50); fake.AddProcess(106, "/usr/bin/new.exe"); },
        [this] { Busy(106, 70); Busy(101, 30); fake.EndProcess(102); },
        [this] { fake.EndProcess(105); Busy(104, 5); fake.AddProcess(107, "/usr/bin/hog.exe"); Busy(107, 90); },
    };
    int step = 0;
    for (const auto& tick : ticks) {
        SCOPED_TRACE(step++);
        tick();
        Tick();
        EXPECT_EQ(Processes()->FocusedNode(), Row(101));
        EXPECT_EQ(PlaceOf(101), place - (step > 1 ? 1 : 0));
        EXPECT_TRUE(AgainstItsRow());
    }
}

TEST_F(CellEditingTest, AHeaderClickWithTheListOpenClosesTheEditorAndSetsNothing)
{
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    ClickCellButton(Processes(), Row(101), 3);
    // The name column's header, right of the two bar columns.
    Screen().Click(Processes()->ClientToScreen(POINT{Processes()->GetColumn(0)->Width() * 2 + 20, 8}));
    Pump();
    EXPECT_EQ(Processes()->Controller()->EditingController()->Edit(), nullptr);
    EXPECT_EQ(Processes()->FocusedNode(), nullptr);
    EXPECT_TRUE(fake.priorityChanges.empty());
    EXPECT_EQ(Row(101)->GetText(3), "Normal");
}

TEST_F(CellEditingTest, ARulePickedInAProcessCellReachesBothListsAndTheFile)
{
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    Pick(Processes(), Row(100), 4, "Force Low");
    for (DWORD pid : {100u, 101u}) EXPECT_EQ(Row(pid)->GetText(4), "Force Low") << pid;
    EXPECT_EQ(RuleRows(), "hog.exe=Force Low");
    Tick();
    EXPECT_EQ(RuleStrings(), "hog.exe?Force Low");

    // The empty entry takes the rule away again.
    Pick(Processes(), Row(101), 4, "");
    for (DWORD pid : {100u, 101u}) EXPECT_EQ(Row(pid)->GetText(4), "") << pid;
    EXPECT_EQ(RuleRows(), "");
    Tick();
    EXPECT_EQ(RuleStrings(), "");
    EXPECT_TRUE(fake.priorityChanges.empty()) << "the configurator leaves rules to the tray";
}

TEST_F(CellEditingTest, ARuleRowsActionPickedInItsCellIsSaved)
{
    folder.Write("Quelvo.ini", "[Rules]\nRuleStrings=hog.exe?Ignore|calm.exe?Force High\n");
    OpenWithProcesses();
    form->PageControl->SetActivePage(form->ConfigTabSheet);
    TcxTreeListNode* hog = Rules()->Items(0);
    Pick(Rules(), hog, 1, "Force Kill");
    EXPECT_EQ(RuleRows(), "hog.exe=Force Kill, calm.exe=Force High");
    EXPECT_EQ(Rules()->FocusedNode(), hog) << "the focus stays on the rule row";
    for (DWORD pid : {100u, 101u}) EXPECT_EQ(Row(pid)->GetText(4), "Force Kill") << pid;
    Tick();
    // A rule set anew goes to the end of the engine's list.
    EXPECT_EQ(RuleStrings(), "calm.exe?Force High|hog.exe?Force Kill");
    EXPECT_EQ(WaitingRequest(), 1);
    EXPECT_TRUE(fake.terminations.empty());
}

}  // namespace
