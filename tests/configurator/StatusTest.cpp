// The window's smaller duties as a user meets them: the tray program's
// status in red or green with starting and stopping it by a double click,
// the start-up shortcut check box, the log page following its file, the
// help button, and the controls below the pages on each page.
#include "tests/configurator/ScriptedFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/controls/ctldefs.h"
#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/richedit.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/system/shell.h"
#include "platform/windows/winuser.h"

using namespace configuratortest;
using namespace hostlib;
namespace fs = std::filesystem;

namespace {

// Both wordings are compared letter for letter with the labels' hints, so a text changed in the
// form has to be changed here too.
constexpr const char* kRunningHint = "The main Quelvo tray tool is currently running.";
constexpr const char* kStoppedHint =
    "The main Quelvo tray tool is not currently running; double-click here to launch it.";

// Used for hue, not for exact matches. Green 128 gives OfHue a margin of 64, so a smoothed pixel
// of (96, 160, 96) still counts as green, while grey or white counts as neither colour.
const std::uint32_t kRed = Rgb(255, 0, 0);
const std::uint32_t kGreen = Rgb(0, 128, 0);

// ---- tray status ----------------------------------------------------------------------------

class TrayStatusTest : public ScriptedConfiguratorTest {
protected:
    // Caption, font colour and hint are checked on both labels, whichever page is up, since the
    // form keeps the two in step. Pixels can be counted only for the label on the shown page, so
    // that one is picked afterwards. The text in when only names the step in a failure message.
    void ExpectStatus(bool running, const char* when)
    {
        for (TLabel* label : {form->QuelvoRunningLabel, form->QuelvoTrayProcOnlyStatus}) {
            EXPECT_EQ(label->Caption(), running ? "Running" : "Not Running") << when;
            EXPECT_EQ(label->Font()->Color(), running ? clGreen : clRed) << when;
            EXPECT_EQ(label->Hint(), running ? kRunningHint : kStoppedHint) << when;
        }
        // What the user sees of the label on the shown page.
        TLabel* shown = form->QuelvoRunningLabel->Visible() && form->PageControl->ActivePage() == form->ConfigTabSheet
                            ? form->QuelvoRunningLabel
                            : form->QuelvoTrayProcOnlyStatus;
        // A few pixels could come from a stray edge, so more than 10 are wanted. The opposite
        // colour must be wholly absent, which shows that the old text was painted over.
        EXPECT_GT(CountPixels(form, shown, running ? kGreen : kRed), 10) << when;
        EXPECT_EQ(CountPixels(form, shown, running ? kRed : kGreen), 0) << when;
    }
    // Clicks a point on the screen, 8 pixels in from the label's left edge and halfway down, so
    // the label's page has to be the one showing. What follows depends on the status the form last
    // noted, so a test ticks after changing the tray and before calling this.
    void DoubleClickStatus()
    {
        TLabel* label = form->QuelvoRunningLabel;
        Screen().DoubleClick(label->ClientToScreen(POINT{8, label->Height() / 2}));
        Pump();
    }
};

// Appearing takes one tick to show, going takes two: the first tick after the end still finds the
// old record, the second does not. Other tests here count their ticks by this.
TEST_F(TrayStatusTest, TheLabelsFollowTheTrayRecordOneTickAfterItGoes)
{
    OpenScripted();
    Tick();
    ExpectStatus(false, "first tick without a tray");
    StartTray();
    Tick();
    ExpectStatus(true, "a tray record appeared");

    // An unchanged status leaves the labels alone.
    form->QuelvoRunningLabel->SetCaption("mark");
    // Had the form written its labels on each tick, "mark" would be gone. The caption is then put
    // back by hand, because the form will not do so until the status changes, and the next check
    // reads it.
    Tick();
    EXPECT_EQ(form->QuelvoRunningLabel->Caption(), "mark");
    form->QuelvoRunningLabel->SetCaption("Running");

    fake.EndProcess(500);
    Tick();
    EXPECT_EQ(form->QuelvoRunningLabel->Caption(), "Running") << "its stale record is still found";
    Tick();
    ExpectStatus(false, "the record went");

    // The other label, on the Processes page.
    ClickTab(form, 0);
    Pump();
    ASSERT_TRUE(form->QuelvoTrayProcOnlyStatus->Visible());
    ExpectStatus(false, "on the Processes page");
    // A second tray under a new pid, started while the Processes page is up, so that the change
    // itself is seen on that page's label.
    StartTray(501);
    Tick();
    ExpectStatus(true, "on the Processes page");
}

// "Quelvo Tray:" shows whole, and the status beside it starts after it, in
// either status.
TEST_F(TrayStatusTest, TheStatusSitsBesideItsWholeCaption)
{
    OpenScripted();
    // Measures a caption in the label's own font on the form's canvas. The font has to be assigned
    // before each measurement, as the canvas is shared and keeps the font of the label before.
    const auto textWidth = [this](TLabel* label) {
        form->Canvas()->Font()->Assign(label->Font());
        return form->Canvas()->TextWidth(label->Caption());
    };
    // Each pair is a fixed caption and the status to its right. Label8 is looked up by its
    // component name, so a renamed component gives a null pointer, which the loop asserts against
    // before using it.
    const std::pair<TLabel*, TLabel*> pairs[] = {
        {As<TLabel>(form->FindComponent("Label8")), form->QuelvoRunningLabel},
        {form->QuelvoTrayProcOnlyLabel, form->QuelvoTrayProcOnlyStatus}};
    // The stopped state has to come first: the tray is started in the second round and stays. Both
    // texts matter, as "Not Running" needs more room than "Running".
    for (bool running : {false, true}) {
        if (running) StartTray();
        Tick();
        for (const auto& [caption, status] : pairs) {
            ASSERT_NE(caption, nullptr);
            EXPECT_GE(caption->Width(), textWidth(caption)) << caption->Name();
            EXPECT_GE(status->Width(), textWidth(status)) << status->Name() << " " << running;
            // The caption's right edge may touch the status but not pass it: a caption at 10 with
            // a width of 60 needs a status at 70 or further right.
            EXPECT_LE(caption->Left() + caption->Width(), status->Left()) << caption->Name();
        }
    }
}

// Four cases in a row on one window: no tray, a tray that closes when asked, one that does not,
// and one that has gone unnoticed. Each uses its own pid, and the records are cleared before each
// later double click so that the checks see that click alone.
TEST_F(TrayStatusTest, ADoubleClickStartsTheTrayOrAsksItToClose)
{
    OpenScripted();
    Tick();
    DoubleClickStatus();
    // The scripted shell records the request and starts no process, which is why the test adds the
    // tray itself further down. The file goes without a path and with an empty directory, so
    // finding it is left to the shell.
    ASSERT_EQ(fake.shellCalls.size(), 1u);
    EXPECT_EQ(fake.shellCalls[0].verb, "open");
    EXPECT_EQ(fake.shellCalls[0].file, "QuelvoTray.exe");
    EXPECT_EQ(fake.shellCalls[0].parameters, "");
    EXPECT_EQ(fake.shellCalls[0].directory, "");
    EXPECT_EQ(fake.shellCalls[0].showCommand, SW_SHOWNORMAL);

    // A running tray is asked to close and, closing, is not killed.
    StartTray();
    // The form must have noticed the tray before the double click; otherwise it would take the
    // click as a wish to start one.
    Tick();
    fake.ClearRecords();
    DoubleClickStatus();
    EXPECT_TRUE(fake.shellCalls.empty());
    ASSERT_FALSE(fake.messages.empty());
    EXPECT_EQ(fake.messages[0].window, trayWindow);
    EXPECT_EQ(fake.messages[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_TRUE(fake.terminations.empty()) << "a tray that closes gives back what it lowered";
    EXPECT_EQ(fake.Process(500), nullptr);
    // Two ticks, as the first one after a process ends still finds its stale record.
    Tick(2);
    ExpectStatus(false, "after stopping");

    // One that does not close when asked is killed after the wait.
    StartTray(600);
    // With both switches off the process ignores the window message as well as the other way of
    // asking, which leaves termination as the only way to end it.
    fake.Process(600)->closesOnWmClose = false;
    fake.Process(600)->closesOnRequest = false;
    Tick();
    fake.ClearRecords();
    DoubleClickStatus();
    ASSERT_EQ(fake.terminations.size(), 1u);
    EXPECT_EQ(fake.terminations[0].pid, 600u);

    // A tray that went between ticks: nothing to close, nothing started.
    StartTray(700);
    Tick();
    fake.EndProcess(700);
    Tick();
    // The case rests on this: the process is gone, but after a single tick the form still holds it
    // as running. The double click therefore takes the closing branch, finds no tray, and must not
    // turn into a start.
    ASSERT_TRUE(form->TrayRunning);
    fake.ClearRecords();
    DoubleClickStatus();
    EXPECT_TRUE(fake.shellCalls.empty());
    EXPECT_TRUE(fake.messages.empty());
}

// A help file that cannot be opened is told, as the tray program tells it;
// one that opens shows nothing more.
TEST_F(TrayStatusTest, HelpGoesToTheShellAndAMissingFileIsTold)
{
    OpenScripted();
    // ShellExecute reports failure by a value of 32 or less, and SE_ERR_FNF is one of those. The
    // 42 set later is above 32 and so counts as success.
    fake.SetShellResult(SE_ERR_FNF);
    ClickControl(form, "HelpBitBtn");
    ASSERT_EQ(fake.shellCalls.size(), 1u);
    EXPECT_EQ(fake.shellCalls[0].file, "Quelvo.chm");
    EXPECT_EQ(fake.shellCalls[0].showCommand, SW_SHOWNORMAL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not open Quelvo.chm: not found.");
    EXPECT_EQ(boxes[0].caption, Application->Title());
    // The flags also carry the buttons, so the mask leaves just the icon bits to compare.
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

    boxes.clear();
    fake.SetShellResult(42);
    ClickControl(form, "HelpBitBtn");
    // The shell calls were not cleared between the clicks, so the count goes from 1 to 2; the
    // boxes were, so an empty list means the second click showed none.
    EXPECT_EQ(fake.shellCalls.size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

// ---- log page ---------------------------------------------------------------------------------

class LogPageTest : public ConfiguratorTest {
protected:
    // Rewrites the file in place, under the same name. The stream is a temporary and closes at the
    // end of the statement, so the whole text is on disk before the next tick looks.
    void WriteLog(const std::string& text)
    {
        std::ofstream(folder.File("Quelvo.log"), std::ios::binary | std::ios::trunc) << text;
    }
    // Moves the file's time on, as a later write within the same tick
    // would on a file system with a coarse clock.
    void Touch(int secondsLater)
    {
        struct stat st{};
        ASSERT_EQ(::stat(folder.File("Quelvo.log").c_str(), &st), 0);
        // The access time is left alone and the modification time is set to whole seconds: a file
        // written at 100.7 and touched by 5 ends up at 105.0.
        const timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + secondsLater, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.File("Quelvo.log").c_str(), times, 0), 0);
    }
    std::string View() const { return form->LogRichEdit->Text(); }
    // Lines numbered from up to from + count - 1, each ended by a line feed. The word "line"
    // starts at offset 29 in each of them, which the tests that change or look for a single line
    // rely on.
    static std::string Lines(int from, int count)
    {
        std::string text;
        for (int i = from; i < from + count; ++i) text += "Fri Dec 11 10:00:00 2026  -> line " + std::to_string(i) + " | x\n";
        return text;
    }
};

TEST_F(LogPageTest, TheViewFollowsTheFileOnEveryTick)
{
    Open();
    ClickTab(form, 2);
    ASSERT_EQ(form->PageControl->ActivePage(), form->LogTabSheet);
    EXPECT_EQ(View(), "Log file is empty.");

    WriteLog(Lines(0, 3));
    Ticks(1);
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 3);
    EXPECT_EQ(form->LogRichEdit->Lines()->Strings(2), "Fri Dec 11 10:00:00 2026  -> line 2 | x");

    // Grown past a screenful: reloaded, the caret at the end, the last
    // line in view.
    WriteLog(Lines(0, 200));
    Ticks(1);
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 200);
    const HWND view = form->LogRichEdit->Handle();
    const LRESULT first = SendMessageA(view, EM_GETFIRSTVISIBLELINE, 0, 0);
    // The message gives the zero-based index of the top line. With 200 lines, a top line beyond
    // 150 leaves at most 49 in view, so the view must be near its end.
    EXPECT_GT(first, 150) << "scrolled to the end";
    // Where the end is as the view counts: where Ctrl+End puts the caret.
    const int caret = form->LogRichEdit->SelStart();
    form->LogRichEdit->SetFocus();
    Pump();
    KeyWith(VK_CONTROL, VK_END);
    EXPECT_EQ(caret, form->LogRichEdit->SelStart());
    EXPECT_EQ(SendMessageA(view, EM_GETFIRSTVISIBLELINE, 0, 0), first) << "the last line was already in view";

    // Rewritten at the same size: its age tells.
    std::string same = Lines(0, 200);
    same.replace(same.find("line 0 "), 7, "LINE 0 ");
    WriteLog(same);
    // The text kept its length, so the size cannot show the change. Moving the time on makes sure
    // that the age differs even if both writes fell within one clock step.
    Touch(5);
    Ticks(1);
    EXPECT_EQ(form->LogRichEdit->Lines()->Strings(0).find("LINE 0"), 29u) << form->LogRichEdit->Lines()->Strings(0);

    // Deleted, then written again at the size it had.
    fs::remove(folder.File("Quelvo.log"));
    // This tick lets the form see that the file is gone. Without it the next write would look like
    // one more rewrite at the same size, and not like a new log.
    Ticks(1);
    EXPECT_EQ(View(), "Log file is empty.");
    // Ten characters of an ordinary line and then z up to the former size, all in one line with no
    // line feed. Finding both parts in the view shows that the new file was read from its start.
    WriteLog(Lines(1000, 1).substr(0, 10) + std::string(same.size() - 10, 'z'));
    Ticks(1);
    EXPECT_EQ(View().substr(0, 10), "Fri Dec 11");
    EXPECT_NE(View().find("zzz"), std::string::npos);
}

// Each tick reads only what the tray appended: a line changed in place
// before it is not read again. A log replaced by a new one (rotated) is
// read afresh.
TEST_F(LogPageTest, ATickReadsOnlyWhatWasAppended)
{
    WriteLog(Lines(0, 3));
    // Starting on the log page makes Open load the log, so the three lines are in view before any
    // tick.
    folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=2\n");
    Open();
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 3);
    {
        std::fstream log(folder.File("Quelvo.log"), std::ios::binary | std::ios::in | std::ios::out);
        // Overwrites the four letters of "line" in the first line and leaves the size as it was.
        // The block closes the stream, so the change is written before the append that follows.
        log.seekp(29);
        log << "LINE";
    }
    std::ofstream(folder.File("Quelvo.log"), std::ios::binary | std::ios::app) << Lines(3, 2);
    Ticks(1);
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 5);
    // The view still has the small letters although the file now has capitals, which proves that
    // the tick did not go back to the start.
    EXPECT_EQ(form->LogRichEdit->Lines()->Strings(0), "Fri Dec 11 10:00:00 2026  -> line 0 | x") << "read again";
    EXPECT_EQ(form->LogRichEdit->Lines()->Strings(4), "Fri Dec 11 10:00:00 2026  -> line 4 | x");

    fs::rename(folder.File("Quelvo.log"), folder.File("Quelvo.log.1"));
    // The new log is another file and also shorter: two lines of 42 bytes against five of 40, so
    // 84 bytes where 200 had been read.
    WriteLog(Lines(100, 2));
    Ticks(1);
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 2);
    EXPECT_EQ(form->LogRichEdit->Lines()->Strings(0), "Fri Dec 11 10:00:00 2026  -> line 100 | x");
}

// A large log shows its last whole lines, and the view stays that size
// however much is appended while it is shown.
TEST_F(LogPageTest, TheViewHoldsTheLogsLastLinesOnly)
{
    constexpr int kLines = 40000;  // about 2 MB
    WriteLog(Lines(0, kLines));
    folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=2\n");
    Open();
    // Adds 1 for each line's line feed, which the strings do not include, so the sum can be held
    // against a limit given in bytes of the log.
    const auto inView = [this] {
        std::size_t bytes = 0;
        for (int i = 0; i < form->LogRichEdit->Lines()->Count(); ++i)
            bytes += form->LogRichEdit->Lines()->Strings(i).size() + 1;
        return bytes;
    };
    const auto last = [this] {
        return form->LogRichEdit->Lines()->Strings(form->LogRichEdit->Lines()->Count() - 1);
    };
    EXPECT_LE(inView(), cfg::kLogViewBytes);
    // The lower bound catches a view that stays under the limit by throwing away far too much.
    EXPECT_GT(inView(), cfg::kLogViewBytes / 2);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. A first line cut in the middle would fail it.
    EXPECT_EQ(form->LogRichEdit->Lines()->Strings(0).rfind("Fri Dec 11 10:00:00 2026  -> line ", 0), 0u)
        << "a whole line first";
    EXPECT_EQ(last(), "Fri Dec 11 10:00:00 2026  -> line " + std::to_string(kLines - 1) + " | x");
    for (int round = 0; round < 8; ++round) {
        // Each round adds 1000 lines of 44 bytes and carries on the numbering: round 0 starts at
        // 40000, round 7 ends at 47999, the line expected last.
        std::ofstream(folder.File("Quelvo.log"), std::ios::binary | std::ios::app) << Lines(kLines + round * 1000, 1000);
        Ticks(1);
        EXPECT_LE(inView(), cfg::kLogViewBytes) << "round " << round;
    }
    EXPECT_EQ(last(), "Fri Dec 11 10:00:00 2026  -> line " + std::to_string(kLines + 7999) + " | x");
}

TEST_F(LogPageTest, ClearLogFromThePopupMenuEmptiesFileAndView)
{
    WriteLog(Lines(0, 5));
    folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=2\n");
    Open();
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 5) << "loaded as the page is shown";
    // Takes the place of the user's choice in the popup menu: it is handed the menu, checks which
    // control it was opened for, and returns the item to be run.
    TPopupMenu::SetTracker([this](TPopupMenu* menu, int, int) -> TMenuItem* {
        EXPECT_EQ(menu->PopupComponent(), form->LogRichEdit);
        return static_cast<TMenuItem*>(form->FindComponent("ClearLogItem"));
    });
    Screen().Click(At(form->LogRichEdit, 20, 20), quelvo::win::MouseButton::Right);
    Pump();
    // The tracker is shared by all popup menus and holds this test's object, so it must not
    // outlive the test.
    TPopupMenu::SetTracker(nullptr);
    EXPECT_EQ(fs::file_size(folder.File("Quelvo.log")), 0u);
    // Right after clearing, the view is blank; the words "Log file is empty." come from a tick
    // that finds no file.
    EXPECT_EQ(View(), "");

    // Also when there was no file at all.
    fs::remove(folder.File("Quelvo.log"));
    Ticks(1);
    // Clicked directly, without the menu. The file was removed and a tick has noticed, so the
    // command has to create an empty one.
    static_cast<TMenuItem*>(form->FindComponent("ClearLogItem"))->Click();
    EXPECT_TRUE(fs::exists(folder.File("Quelvo.log")));
    EXPECT_EQ(View(), "");
}

TEST_F(LogPageTest, APipeInPlaceOfTheLogIsNeitherReadNorWritten)
{
    WriteLog(Lines(0, 2));
    folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=2\n");
    Open();
    ASSERT_EQ(form->LogRichEdit->Lines()->Count(), 2);
    fs::remove(folder.File("Quelvo.log"));
    ASSERT_EQ(::mkfifo(folder.File("Quelvo.log").c_str(), 0600), 0);
    // Opening it would wait for a writer (or a reader) for good.
    Ticks(2);
    EXPECT_EQ(form->LogRichEdit->Lines()->Count(), 2) << "left as it was";
    static_cast<TMenuItem*>(form->FindComponent("ClearLogItem"))->Click();
    // Clearing must neither open the pipe for writing nor put a plain file in its place, and it
    // leaves the view alone too.
    EXPECT_TRUE(fs::is_fifo(folder.File("Quelvo.log")));
    EXPECT_EQ(form->LogRichEdit->Lines()->Count(), 2);
}

// ---- start-up shortcut ------------------------------------------------------------------------

class ShortcutTest : public ConfiguratorTest {
protected:
    std::string Entry() const { return StartupFolder() + "/Quelvo.desktop"; }
    // The carriage return ends the saved line, so a longer value that merely begins with 1 does
    // not match.
    bool SavedAsStarting() const { return Settings().find("StartWithWindows=1\r") != std::string::npos; }
};

TEST_F(ShortcutTest, TheBoxMakesRemovesAndReplacesTheEntry)
{
    Open();
    // The start-up folder itself is missing at first, so checking the box has to create it as well
    // as the entry.
    ASSERT_FALSE(fs::exists(StartupFolder()));
    ClickControl(form, "StartWindowsCheckBox");
    EXPECT_TRUE(form->StartWindowsCheckBox->Checked());
    const std::string entry = TempFolder::Read(Entry());
    // The line feeds on both sides make this match a whole line, so nothing may follow the
    // program's path.
    EXPECT_NE(entry.find("\nExec=" + folder.Path() + "/QuelvoTray.exe\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=" + folder.Path() + "/\n"), std::string::npos) << entry;
    // The entry is made or removed at the click itself, while the setting reaches the file with
    // the next tick; hence the entry is checked before it and the setting after.
    Ticks(1);
    EXPECT_TRUE(SavedAsStarting());

    ClickControl(form, "StartWindowsCheckBox");
    EXPECT_FALSE(fs::exists(Entry()));
    Ticks(1);
    EXPECT_FALSE(SavedAsStarting());

    // Checked again over an entry of someone else's making.
    std::ofstream(Entry()) << "[Desktop Entry]\nExec=/somewhere/else\n";
    ClickControl(form, "StartWindowsCheckBox");
    EXPECT_NE(TempFolder::Read(Entry()).find(folder.Path() + "/QuelvoTray.exe"), std::string::npos);
    // The old target must be gone, which shows that the entry was replaced and not added to.
    EXPECT_EQ(TempFolder::Read(Entry()).find("/somewhere/else"), std::string::npos);
}

TEST_F(ShortcutTest, AnEntryThatCannotBeMadeLeavesTheBoxClear)
{
    // A plain file already has the folder's name, so neither the folder nor an entry inside it can
    // be made.
    std::ofstream(StartupFolder()) << "a plain file where the folder belongs";
    Open();
    ClickControl(form, "StartWindowsCheckBox");
    EXPECT_FALSE(form->StartWindowsCheckBox->Checked());
    // The box is clear again, yet the form counts as changed, so the next tick saves; what it
    // saves must be the cleared state.
    EXPECT_TRUE(form->Dirty);
    Ticks(1);
    EXPECT_FALSE(SavedAsStarting());
    EXPECT_TRUE(fs::is_regular_file(StartupFolder()));
}

// ---- the controls below the pages ---------------------------------------------------------

class PagesTest : public ConfiguratorTest {};

TEST_F(PagesTest, TheControlsBelowThePagesFollowTheActivePage)
{
    // One row for each way to reach a page, with what the controls below must then show. The row
    // for -1 expects the same as the Log page, loaded log included.
    struct Case {
        int page;  // -1: none
        bool hideLow, defaults, label1;
        const char* label2;
        const char* hint2;
        bool trayStatus;
        bool logLoaded;
    };
    const Case cases[] = {
        {0, true, false, false, "Double-click on status to toggle.",
         "No priorities will be changed unless Quelvo Tray Tool is running.", true, false},
        {1, false, true, true, "Or drag-and-drop files from explorer.", "", false, false},
        {2, false, true, false, "Double-click on status to toggle.", "", true, true},
        {-1, false, true, false, "Double-click on status to toggle.", "", true, true},
    };
    for (const Case& c : cases) {
        folder.Write("Quelvo.log", "Fri Dec 11 10:00:00 2026  -> Starting Up | hello world!\n");
        if (c.page < 0) {
            // There is no page 7, so this is how the row without a valid page is set up.
            folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=7\n");
            Open();
        } else {
            // Starting from page 1 makes the rows for pages 0 and 2 go through a real change of
            // page by a click, while the row for page 1 clicks the tab that is already active.
            folder.Write("Quelvo.ini", "[GuiConfig]\nActivePage=1\n");
            Open();
            ClickTab(form, c.page);
        }
        EXPECT_EQ(form->HideLowCheckBox->Visible(), c.hideLow) << c.page;
        EXPECT_EQ(form->DefaultsBitBtn->Visible(), c.defaults) << c.page;
        EXPECT_EQ(form->ConfigLabel1->Visible(), c.label1) << c.page;
        EXPECT_EQ(form->ConfigLabel2->Caption(), c.label2) << c.page;
        EXPECT_EQ(form->ConfigLabel2->Hint(), c.hint2) << c.page;
        EXPECT_EQ(form->QuelvoTrayProcOnlyLabel->Visible(), c.trayStatus) << c.page;
        EXPECT_EQ(form->QuelvoTrayProcOnlyStatus->Visible(), c.trayStatus) << c.page;
        // Compares two truths: the text must be there on the Log page and must be absent on pages
        // 0 and 1, where the log is not loaded.
        EXPECT_EQ(form->LogRichEdit->Text().find("hello world!") != std::string::npos, c.logLoaded) << c.page;
        // Each round opens its own window from fresh settings. The pointer is cleared because it
        // would otherwise still point to the freed form.
        form->Free();
        form = nullptr;
    }
}

}  // namespace
