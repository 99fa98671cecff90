// The Processes page over scripted processes: which processes get rows and
// when, what their cells hold, and what picking a priority or a rule in a
// row does.
#include "tests/configurator/ListsFixture.h"


#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/hostlib/core/format_settings.h"
#include "platform/hostlib/stdctrls/stdctrls.h"

using namespace configuratortest;
using namespace hostlib;

namespace {

// Tests add processes to the fake before Open, so the window finds them in its first sample. After
// that, Tick advances the window, while a direct RefreshProcessList rewrites the rows from records
// a test has just edited by hand.
class ProcessListTest : public ScriptedTest {
protected:
    // Three processes of two names; none busy yet.
    void AddProcesses()
    {
        // 100 and 101 share a program name, so a rule picked for one must show on both; calm.exe
        // is the control that must stay untouched.
        fake.AddProcess(100, "/usr/bin/hog.exe");
        fake.AddProcess(101, "/usr/bin/hog.exe");
        fake.AddProcess(102, "/usr/bin/calm.exe");
    }
    // Needs Open first, as it works on the form. Clearing the box adds no rows by itself; the tick
    // after it does.
    void ShowAll()
    {
        form->HideLowCheckBox->SetChecked(false);
        Tick();
    }
    // Counts the list's notices of changed data: one per refresh that
    // wrote any cell.
    void CountWrites()
    {
        // Needs an open form. The count runs on from here, so a test sets writes back to 0 just
        // before the refresh it wants to measure.
        Processes()->OnDataChanged = TNotifyEvent::FromFunction([this](TObject*) { ++writes; });
    }
    int writes = 0;
};

// The limit is inclusive: 0.99 is held back and 1.0 gets a row. It decides on new rows alone, so a
// row that exists is not taken away when its process goes idle.
TEST_F(ProcessListTest, HideLowHoldsBackNewRowsBelowOnePercentAndKeepsRowsOnceShown)
{
    AddProcesses();
    Open();
    ASSERT_TRUE(form->HideLowCheckBox->Checked());
    // Use is worked out between two samples, so load added before the first tick cannot show yet.
    // The same load is added again for the second tick, which has an earlier sample to compare
    // with.
    Busy(100, 50);
    Tick();
    EXPECT_EQ(Processes()->Count(), 0) << "the first sample gives no use yet";
    Busy(100, 50);
    Tick();
    ASSERT_NE(Row(100), nullptr) << "busy from the second tick on";
    EXPECT_EQ(Processes()->Count(), 1);

    // Exactly at the edge, on the next refresh of the same sample.
    Record(101)->SmoothedCpuUse = 0.99;
    // Set by hand and followed by a refresh instead of a tick, because a tick would take a new
    // sample and the exact edge value could be lost.
    Record(102)->SmoothedCpuUse = 1.0;
    form->RefreshProcessList();
    EXPECT_EQ(Row(101), nullptr);
    ASSERT_NE(Row(102), nullptr);
    EXPECT_EQ(Row(102)->Data(), Record(102)) << "row and record point at each other";

    // Nothing is busy during these ticks. 100 and 102 keep the rows they already have, and 101,
    // which never reached the limit, still gets none, hence a count of 2.
    Tick(3);
    EXPECT_NE(Row(102), nullptr) << "idle now, but its row stays";
    EXPECT_EQ(Row(101), nullptr);
    EXPECT_EQ(Processes()->Count(), 2);
}

// The two directions differ in timing: checking the box removes the rows within the call, while
// clearing it leaves the list as it is until the next tick.
TEST_F(ProcessListTest, CheckingHideLowEmptiesTheListAtOnceAndClearingItBringsEveryRowBack)
{
    AddProcesses();
    Open();
    ShowAll();
    EXPECT_EQ(Processes()->Count(), 3 + 0) << "every named process with a class";
    form->HideLowCheckBox->SetChecked(true);
    EXPECT_EQ(Processes()->Count(), 0);
    // UserData is the record's link back to its row. It has to be cleared along with the rows, or
    // a later refresh would follow it to a row that no longer exists.
    for (DWORD pid : {100u, 101u, 102u}) EXPECT_EQ(Record(pid)->UserData, nullptr) << pid;
    Busy(101, 30);
    Tick(2);
    EXPECT_EQ(Processes()->Count(), 1);
    EXPECT_NE(Row(101), nullptr);
    form->HideLowCheckBox->SetChecked(false);
    EXPECT_EQ(Processes()->Count(), 1) << "nothing until the next tick";
    Tick();
    EXPECT_EQ(Processes()->Count(), 3);
}

TEST_F(ProcessListTest, RowsAreHeldBackWithoutAClassOrANameAndGoWithTheirProcess)
{
    AddProcesses();
    // Denying this access makes the priority class unreadable, which the record shows as 0. It is
    // denied before Open, so there is no moment at which a row could have been made.
    fake.AddProcess(103, "/usr/bin/locked.exe").deniedAccess = PROCESS_QUERY_INFORMATION;
    quelvo::sys::FakeProcess& nameless = fake.AddProcess(104, "/usr/bin/nameless");
    // Both sources of a name are taken away, the path here and the short name next; the record
    // then exists with an empty Name.
    nameless.pathReadable = false;
    nameless.shortName = "";
    Open();
    ShowAll();
    EXPECT_EQ(Record(103)->PriorityClass, 0u);
    EXPECT_EQ(Row(103), nullptr) << "class unreadable when the row would be made";
    // The record is there although the row is not: the process is watched as usual, and it is the
    // list that holds the row back.
    ASSERT_NE(Record(104), nullptr);
    EXPECT_EQ(Record(104)->Name, "");
    EXPECT_EQ(Row(104), nullptr) << "no name";
    ASSERT_NE(Row(102), nullptr);
    EXPECT_EQ(Row(102)->GetText(3), "Normal");

    // A row whose class can no longer be read stays, with an empty class.
    fake.Process(102)->deniedAccess = PROCESS_QUERY_INFORMATION;
    Tick();
    ASSERT_NE(Row(102), nullptr);
    EXPECT_EQ(Row(102)->GetText(3), "");

    // A process that ends loses its row in that very tick; the sanitizers
    // watch that nothing reaches the freed row or record afterwards.
    fake.EndProcess(100);
    Tick();
    EXPECT_EQ(Record(100), nullptr);
    // 101 and 102 are left. 103 and 104 never had rows, and 102 keeps its row although its class
    // is now unreadable.
    EXPECT_EQ(Processes()->Count(), 2);
    for (int i = 0; i < Processes()->Count(); ++i)
        EXPECT_NE(static_cast<ProcessObject*>(Processes()->Items(i)->Data())->Pid, 100u);
    Tick(2);
    EXPECT_EQ(Processes()->Count(), 2);
}

TEST_F(ProcessListTest, TheFocusedRowKeepsTheFocusWhenRowsAboveItGo)
{
    AddProcesses();
    Open();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    ShowAll();
    Pump();
    Row(102)->SetFocused(true);
    // 100 stands above the focused row, so its removal moves 102 up by one. The focus has to
    // follow the row itself and not its old position.
    fake.EndProcess(100);
    Tick();
    ASSERT_EQ(Processes()->Count(), 2);
    EXPECT_TRUE(Row(102)->Focused());
    // The focused row's own process: the row that takes its place takes
    // the focus.
    Row(101)->SetFocused(true);
    fake.EndProcess(101);
    Tick();
    EXPECT_EQ(Processes()->Count(), 1);
    // With 100 and 101 gone, 102 is the one row left to take the focus.
    EXPECT_EQ(Processes()->FocusedNode(), Row(102));
}

TEST_F(ProcessListTest, AnAverageOfHalfShowsAGreenBarAcrossTheLeftHalfOfItsCell)
{
    AddProcesses();
    Open();
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    ShowAll();
    Record(100)->SmoothedCpuUse = 50;
    form->RefreshProcessList();
    Pump();
    TcxTreeListColumn* average = Processes()->GetColumn(1);
    // Takes a point in the list's own coordinates and goes through the screen to the form's,
    // because the pixel is read from the form's window.
    const auto green = [&](int x, int y) {
        const POINT p = form->ScreenToClient(Processes()->ClientToScreen(POINT{x, y}));
        return Screen().ClientPixel(form->Handle(), p.x, p.y) == 0x008000u;
    };
    // The one busy row's line: the one with most green in the column.
    const int start = Processes()->GetColumn(0)->Width();
    const int width = average->Width();
    int left = 0, right = 0;
    // The scan covers the list's whole height, so the test need not know where the row lies. left
    // keeps the best single line, while right adds up all lines, so one green pixel near the right
    // edge anywhere fails the test.
    for (int y = 0; y < Processes()->Height(); ++y) {
        int line = 0;
        // Stops 6 pixels short of the middle to leave slack at the bar's end. With a column 100
        // wide it looks at 44 pixels, and the check below wants more than 25 of them green.
        for (int x = start; x < start + width / 2 - 6; ++x) line += green(x, y);
        left = std::max(left, line);
        for (int x = start + width - 12; x < start + width; ++x) right += green(x, y);
    }
    EXPECT_GT(left, width / 4) << "green across the left half";
    EXPECT_EQ(right, 0) << "none near the right edge";
}

// ---- what the rows look like ------------------------------------------------------------------

class ProcessListPixelsTest : public ProcessListTest {
protected:
    // Adds the three usual processes itself; a test that needs another one adds it before this
    // call. The final Pump lets the page paint before pixels are read.
    void ShowPage()
    {
        AddProcesses();
        Open();
        form->PageControl->SetActivePage(form->ProcessTabSheet);
        ShowAll();
        Pump();
    }
    // Pixels of the process list within a box that pass a test.
    template <class Wanted>
    int CountIn(const RECT& r, Wanted wanted)
    {
        // Right and bottom are exclusive, as usual for a RECT, so an empty rectangle counts 0.
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) count += wanted(ListPixel(Processes(), x, y));
        return count;
    }
    RECT CellRect(DWORD pid, int column)
    {
        TcxTreeListEditCellViewInfo* cell = Cell(Processes(), Row(pid), column);
        return cell ? cell->EditRect : RECT{};
    }
};

TEST_F(ProcessListPixelsTest, AnIdleRowShowsNoInstantBarWhereABusyRowShowsItsShare)
{
    ShowPage();
    // CpuUse feeds column 0, the instant use, and SmoothedCpuUse feeds column 1, the average.
    // Setting just the first keeps this test on the instant bar.
    Record(100)->CpuUse = 50;
    form->RefreshProcessList();
    Pump();
    const auto navy = [](std::uint32_t c) { return c == 0x000080u; };
    const RECT busy = CellRect(100, 0);
    const int half = (busy.right - busy.left) / 2;
    // Asks for more than half of the box, not for all of it. For a cell 60 wide and 16 high, half
    // is 30, the box is 26 by 16 or 416 pixels, and more than 208 must have the bar's colour.
    EXPECT_GT(CountIn(RECT{busy.left, busy.top, busy.left + half - 4, busy.bottom}, navy),
              (half - 4) * (busy.bottom - busy.top) / 2)
        << "the bar's colour across the left half";
    EXPECT_EQ(CountIn(RECT{busy.right - 12, busy.top, busy.right, busy.bottom}, navy), 0);
    for (DWORD idle : {101u, 102u}) EXPECT_EQ(CountIn(CellRect(idle, 0), navy), 0) << idle;
}

TEST_F(ProcessListPixelsTest, ThePriorityCellShowsItsClassAndItsButtonOnEveryRow)
{
    fake.AddProcess(103, "/usr/bin/low.exe").priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
    ShowPage();
    // Denied after the rows exist: a process whose class is unreadable from the start would get no
    // row, and there would be no empty cell to look at.
    fake.Process(101)->deniedAccess = PROCESS_QUERY_INFORMATION;
    Tick();
    Pump();
    // No row has the focus, so the buttons found below are drawn for plain rows too and not just
    // for one being edited.
    ASSERT_EQ(Processes()->FocusedNode(), nullptr);
    struct Case {
        DWORD pid;
        const char* text;
    };
    // How far right the text's dark pixels reach from the cell's left edge.
    int reach[3] = {};
    // Ordered from no text to the longest text, so that the entries of reach can be compared with
    // their neighbours afterwards.
    const Case cases[] = {{101, ""}, {100, "Normal"}, {103, "Below Normal"}};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(Row(c.pid)->GetText(3), c.text);
        TcxTreeListEditCellViewInfo* cell = Cell(Processes(), Row(c.pid), 3);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->ViewInfo()->ButtonCount(), 1) << c.text;
        RECT button = cell->ViewInfo()->ButtonsInfo[0]->Bounds;
        // The button's bounds are relative to the cell's view, so they are moved by its position
        // to match the list coordinates that ListPixel takes.
        OffsetRect(&button, cell->ViewInfo()->Left, cell->ViewInfo()->Top);
        const int area = (button.right - button.left) * (button.bottom - button.top);
        EXPECT_GT(CountIn(button, [](std::uint32_t p) { return p == 0xD4D0C8u; }), area / 2)
            << "the button's face on the " << c.text << " row";
        EXPECT_GE(CountIn(button, [](std::uint32_t p) { return p == 0u; }), 5)
            << "its arrow on the " << c.text << " row";
        const RECT r = cell->EditRect;
        // Ends at the button so that its black arrow is not taken for text. Columns run left to
        // right, so the last one with a dark pixel wins: with the cell at 200 and the last dark
        // pixel at 240, reach is 41. Without any dark pixel it stays 0.
        for (int x = r.left; x < button.left; ++x)
            for (int y = r.top; y < r.bottom; ++y)
                if ((ListPixel(Processes(), x, y) & 0xFF) < 0x60) reach[i] = x - r.left + 1;
    }
    EXPECT_EQ(reach[0], 0) << "no text for a class that cannot be read";
    EXPECT_GT(reach[1], 20);
    EXPECT_GT(reach[2], reach[1] + 20) << "the longer name reaches further";
}

TEST_F(ProcessListPixelsTest, TheFocusedRowKeepsItsFocusRectangleAcrossTicks)
{
    ShowPage();
    // Dots of the focus rectangle: the inverse of the cell's own colour on
    // the line just above the cell.
    const auto dots = [&](DWORD pid) {
        const RECT r = CellRect(pid, 2);
        // The cell's top left pixel gives its background. The dots are that colour with all 24
        // bits inverted, so white 0xFFFFFF is looked for as 0; the mask drops the unused top byte.
        const std::uint32_t inside = ListPixel(Processes(), r.left, r.top);
        return CountIn(RECT{r.left - 1, r.top - 1, r.right + 1, r.top},
                       [inside](std::uint32_t p) { return p == (~inside & 0xFFFFFFu); });
    };
    const auto click = [&](DWORD pid) {
        const RECT r = CellRect(pid, 2);
        // A real click at the middle of the cell, given in screen coordinates, so the focus
        // arrives the way a user would set it.
        Screen().Click(Processes()->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        Pump();
    };
    for (DWORD pid : {100u, 101u, 102u}) EXPECT_EQ(dots(pid), 0) << pid;
    click(102);
    ASSERT_EQ(Processes()->FocusedNode(), Row(102));
    const int width = CellRect(102, 2).right - CellRect(102, 2).left;
    // The line is dotted and has gaps, so a third of the cell's width is enough to prove it is
    // there.
    EXPECT_GT(dots(102), width / 3);
    // Load on another row makes cells near the focused one change and repaint, which must not wipe
    // its rectangle.
    Busy(100, 20);
    Tick(2);
    Pump();
    ASSERT_EQ(Processes()->FocusedNode(), Row(102));
    EXPECT_GT(dots(102), width / 3) << "kept while the cells around it change";
    for (DWORD pid : {100u, 101u}) EXPECT_EQ(dots(pid), 0) << pid;
    click(100);
    EXPECT_GT(dots(100), width / 3);
    EXPECT_EQ(dots(102), 0) << "gone from the row that lost the focus";
}

TEST_F(ProcessListTest, TheProcessorCellsHoldTheUseRoundedHalfToEvenWhateverTheLocale)
{
    AddProcesses();
    Open();
    ShowAll();
    CountWrites();
    struct Case {
        DWORD pid;
        double average;
        int shown;
    };
    // The halves tell the rounding modes apart: 12.5 gives 12 where rounding half up would give
    // 13, and 13.5 gives 14 where cutting off would give 13.
    const Case cases[] = {{100, 12.5, 12}, {101, 13.5, 14}, {102, 2.4, 2}};
    for (const char separator : {'.', ','}) {
        TFormatSettings settings = FormatSettings();
        // Both separators are tried because the cells are compared with std::to_string of an
        // integer, which has no separator in it; neither setting may leak into the text.
        settings.DecimalSeparator = separator;
        settings.ThousandSeparator = separator == ',' ? '.' : ',';
        const ScopedFormatSettings locale(settings);
        for (const Case& c : cases) Record(c.pid)->SmoothedCpuUse = c.average;
        // Differs between the two passes, so the second one cannot succeed on a value the first
        // left in the cell.
        Record(100)->CpuUse = separator == '.' ? 7 : 8;
        writes = 0;
        form->RefreshProcessList();
        for (const Case& c : cases) {
            EXPECT_EQ(Row(c.pid)->GetValue(1).AsInteger(), c.shown) << separator << " " << c.average;
            EXPECT_EQ(Row(c.pid)->GetText(1), std::to_string(c.shown)) << separator;
        }
        EXPECT_EQ(Row(100)->GetValue(0).AsInteger(), separator == '.' ? 7 : 8);
        EXPECT_GT(writes, 0) << separator;
        // The same use again, or one that rounds to the same integer,
        // writes nothing.
        Record(101)->SmoothedCpuUse = 13.9;
        // 13.9 rounds to 14, which 13.5 already put in the cell, so the coming refresh has nothing
        // to write. 14.6 further down rounds to 15 and does write.
        writes = 0;
        form->RefreshProcessList();
        EXPECT_EQ(writes, 0) << separator;
        Record(101)->SmoothedCpuUse = 14.6;
        form->RefreshProcessList();
        EXPECT_GT(writes, 0) << separator;
        EXPECT_EQ(Row(101)->GetText(1), "15");
    }
}

TEST_F(ProcessListTest, AClassChangedFromOutsideTakesTheFocusOffItsRowAndShows)
{
    AddProcesses();
    Open();
    ShowAll();
    Row(100)->SetFocused(true);
    Row(100)->SetSelected(true);
    Tick();
    EXPECT_TRUE(Row(100)->Focused()) << "an unchanged class leaves the row alone";
    // Changed on the process itself and not through the form, as another program would do it; the
    // window learns of it at the next tick.
    fake.Process(100)->priorityClass = HIGH_PRIORITY_CLASS;
    Tick();
    EXPECT_FALSE(Row(100)->Focused());
    EXPECT_FALSE(Row(100)->Selected());
    EXPECT_EQ(Row(100)->GetText(3), "High");
    // A value that is readable but matches no class shows as Unknown, unlike the 0 of an
    // unreadable class, which leaves the cell empty.
    fake.Process(101)->priorityClass = 0x12345;
    Tick();
    EXPECT_EQ(Row(101)->GetText(3), "Unknown");
}

// ---- picking in a row ----------------------------------------------------------------------

TEST_F(ProcessListTest, APickedPriorityIsSetAtOnceAndAsksTheTrayToApplyTheRules)
{
    AddProcesses();
    // A tray that runs but has no window cannot take the request yet, so the request stays waiting
    // where WaitingRequest can see it.
    AddTrayWithoutWindow();
    Open();
    ShowAll();
    Tick();
    ASSERT_EQ(WaitingRequest(), -1);
    TcxTreeListNode* row = Row(101);
    row->SetFocused(true);
    // Setting the cell and then calling the change handler plays the user's pick. The handler
    // works on the focused row, so the focus must be set first.
    row->SetValue(3, Variant("Below Normal"));
    form->cxTreeListProcessescxTreeListColumn_PriorityPropertiesChange(form);
    ASSERT_EQ(fake.priorityChanges.size(), 1u);
    EXPECT_EQ(fake.priorityChanges[0].pid, 101u);
    EXPECT_EQ(fake.priorityChanges[0].priorityClass, 0x4000u);
    // The record already holds the new class before any tick; the fake's list above shows that the
    // process was changed in the same call.
    EXPECT_EQ(Record(101)->PriorityClass, 0x4000u);
    EXPECT_FALSE(row->Focused());
    Tick();
    EXPECT_EQ(WaitingRequest(), 1);
    EXPECT_EQ(Row(101)->GetText(3), "Below Normal");
}

TEST_F(ProcessListTest, AnUnknownPriorityIsReportedAndARowGoneMeanwhileIsLeftAlone)
{
    AddProcesses();
    Open();
    ShowAll();
    struct Case {
        bool endDuringBox;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        boxes.clear();
        // Each case gets its own process, so ending 101 in the second cannot be mixed up with the
        // row used in the first.
        const DWORD pid = c.endDuringBox ? 101 : 100;
        TcxTreeListNode* row = Row(pid);
        ASSERT_NE(row, nullptr);
        row->SetFocused(true);
        row->SetValue(3, Variant("Idle"));
        // The responder runs while the change handler is still waiting for its box. In the second
        // case the row the handler started from is deleted at that point, so it must not touch
        // that row once the box closes.
        Application->SetMessageBoxResponder([&](const std::string& text, const std::string& caption, UINT flags) {
            boxes.push_back(visualtest::Box{text, caption, flags});
            // The box keeps the timers running: the process ends and a tick
            // deletes its row while the box is open.
            if (c.endDuringBox) {
                fake.EndProcess(pid);
                Tick();
            }
            return IDOK;
        });
        form->cxTreeListProcessescxTreeListColumn_PriorityPropertiesChange(form);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "ERROR: Unknown priority - cannot be set.");
        EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK));
        EXPECT_TRUE(fake.priorityChanges.empty());
        // After the second case row points to a deleted node, so it is read in the other branch
        // alone.
        if (c.endDuringBox) {
            EXPECT_EQ(Record(pid), nullptr);
        } else {
            EXPECT_FALSE(row->Focused());
            // A refused priority leaves nothing to save.
            EXPECT_FALSE(form->Dirty);
        }
    }
}

TEST_F(ProcessListTest, ARulePickedInARowReachesEveryRowOfTheProgramAndTheRuleList)
{
    AddProcesses();
    AddTrayWithoutWindow();
    Open();
    ShowAll();
    Tick();
    struct Case {
        const char* picked;
        const char* cell;       // every hog.exe row's rule cell afterwards
        const char* ruleRows;   // the rule list afterwards
        const char* saved;      // RuleStrings after the next tick
    };
    const Case cases[] = {
        {"Force Low", "Force Low", "hog.exe=Force Low", "hog.exe?Force Low"},
        {"Force Kill", "Force Kill", "hog.exe=Force Kill", "hog.exe?Force Kill"},
        {"", "", "", ""},
    };
    // The cases build on each other: the first pick adds a rule, the second replaces it, and the
    // empty one removes it. That is why the watcher holds one rule, one rule and then none.
    for (const Case& c : cases) {
        TcxTreeListNode* row = Row(101);
        // Needed in every round, since each pick takes the focus off the row again.
        row->SetFocused(true);
        row->SetValue(4, Variant(c.picked));
        form->cxTreeListProcessescxTreeListColumn_RulePropertiesChange(form);
        EXPECT_FALSE(row->Focused()) << c.picked;
        for (DWORD pid : {100u, 101u}) EXPECT_EQ(Row(pid)->GetText(4), c.cell) << c.picked << " " << pid;
        EXPECT_EQ(Row(102)->GetText(4), "") << c.picked;
        EXPECT_EQ(RuleRows(), c.ruleRows) << c.picked;
        EXPECT_EQ(watcher->Rules().size(), std::string(c.saved).empty() ? 0u : 1u);
        // The cells and the rule list change within the pick; the saved string follows with this
        // tick.
        Tick();
        EXPECT_EQ(RuleStrings(), c.saved) << c.picked;
        EXPECT_EQ(WaitingRequest(), 1) << c.picked;
    }
    EXPECT_TRUE(fake.terminations.empty()) << "the configurator never acts on a rule itself";
}

TEST_F(ProcessListTest, NewRowsShowTheirProgramsRule)
{
    // Written before Open, so that the rules are loaded by the time the first rows are made.
    // Entries are separated by | and each one splits its program from its rule at the ?.
    folder.Write("Quelvo.ini", "[Rules]\nRuleStrings=hog.exe?Force High|calm.exe?Ignore\n");
    AddProcesses();
    Open();
    ShowAll();
    EXPECT_EQ(Row(100)->GetText(4), "Force High");
    EXPECT_EQ(Row(101)->GetText(4), "Force High");
    EXPECT_EQ(Row(102)->GetText(4), "Ignore");
    EXPECT_EQ(Row(102)->GetText(2), "calm.exe");
}

TEST_F(ProcessListTest, AProcessThatRanExecShowsItsNewProgramAndARulePickedThereNamesIt)
{
    folder.Write("Quelvo.ini", "[Rules]\nRuleStrings=hog.exe?Force High|calm.exe?Ignore\n");
    AddProcesses();
    fake.AddProcess(103, "/usr/bin/wrapper.exe");
    Open();
    ShowAll();
    ASSERT_EQ(Row(103)->GetText(2), "wrapper.exe");
    // 101 turns into a program that has a rule of its own and 103 into one that has none, so a
    // rule cell must be able to change as well as stay empty.
    for (auto [pid, program] : {std::pair{101u, "calm.exe"}, {103u, "new.exe"}}) {
        // The process id stays while path and short name change, as after an exec. The list must
        // therefore notice the new name on a record it already has.
        fake.Process(pid)->path = std::string("/usr/bin/") + program;
        fake.Process(pid)->shortName = program;
    }
    Tick();
    EXPECT_EQ(Row(101)->GetText(2), "calm.exe");
    EXPECT_EQ(Row(101)->GetText(4), "Ignore") << "the new program's rule";
    EXPECT_EQ(Row(100)->GetText(4), "Force High");
    EXPECT_EQ(Row(103)->GetText(2), "new.exe");
    EXPECT_EQ(Row(103)->GetText(4), "");

    Row(103)->SetFocused(true);
    Row(103)->SetValue(4, Variant("Force Low"));
    form->cxTreeListProcessescxTreeListColumn_RulePropertiesChange(form);
    // The rule goes to the end of the list under the name the row shows now; the next check makes
    // sure the old name got none.
    EXPECT_EQ(RuleRows(), "hog.exe=Force High, calm.exe=Ignore, new.exe=Force Low");
    EXPECT_EQ(watcher->FindRule("wrapper.exe"), nullptr);
}

// A scroll takes the focus off a row it leaves out of view (the scroll
// tests); a row in view keeps it.
TEST_F(ProcessListTest, TheFocusStaysOnARowInViewWhenTheListScrollsAndLeavesItOnAHeaderClick)
{
    AddProcesses();
    Open();
    ShowAll();
    Row(100)->SetFocused(true);
    // The handler is called directly without scrolling, so the row is still in view and must keep
    // the focus.
    form->cxTreeListProcessesTopRecordIndexChanged(Processes());
    EXPECT_EQ(Processes()->FocusedNode(), Row(100));
    Row(101)->SetFocused(true);
    form->cxTreeListProcessesColumnHeaderClick(Processes(), Processes()->GetColumn(2));
    EXPECT_EQ(Processes()->FocusedNode(), nullptr);
    // Without a focused row nothing happens.
    form->cxTreeListProcessesColumnHeaderClick(Processes(), Processes()->GetColumn(2));
    form->TerminateNowClick(form);
    form->cxTreeListProcessescxTreeListColumn_RulePropertiesChange(form);
    form->cxTreeListProcessescxTreeListColumn_PriorityPropertiesChange(form);
    EXPECT_TRUE(fake.closeRequests.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProcessListTest, TheMenuClosesOrKillsTheFocusedRowsProcess)
{
    AddProcesses();
    // 101 will ignore a polite request, which makes the difference between the two menu entries
    // visible.
    fake.Process(101)->closesOnRequest = false;
    Open();
    ShowAll();
    Row(100)->SetFocused(true);
    form->TerminateNowClick(form);
    // The first entry asks the process to close and terminates nothing. 100 complies, so the next
    // tick drops its record and its row.
    EXPECT_EQ(fake.closeRequests, (std::vector<DWORD>{100}));
    EXPECT_TRUE(fake.terminations.empty());
    Tick();
    EXPECT_EQ(Record(100), nullptr);
    EXPECT_EQ(Processes()->Count(), 2);

    Row(101)->SetFocused(true);
    form->TerminateNowClick(form);
    Tick();
    ASSERT_NE(Row(101), nullptr) << "it ignores the request";
    // Focused anew, so the kill does not depend on what the close request and the tick did to the
    // focus.
    Row(101)->SetFocused(true);
    form->TerminateProcessHarshly1Click(form);
    ASSERT_EQ(fake.terminations.size(), 1u);
    EXPECT_EQ(fake.terminations[0].pid, 101u);
    Tick();
    EXPECT_EQ(Processes()->Count(), 1);
}

}  // namespace
