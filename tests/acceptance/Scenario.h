#pragma once
// One acceptance scenario: the programs as built for users, installed in a
// scratch folder of their own, run by a user with their own home and XDG
// folders on a desktop of the test's own (Xvfb, openbox, a session bus).
// As root the test runs sealed in a private pid namespace (quelvo_live_test),
// so the programs see no process but what the scenario starts. The
// scenario acts through the desktop only and judges what a user or another
// program sees: windows, pixels, files and /proc.
//
// The programs come from the build the test belongs to (the sanitizer run,
// test_acceptance.asan.*) or from $QUELVO_ACCEPTANCE_BIN (the Release run,
// test_acceptance.release.*). A scenario fails on any sanitizer report of
// the programs it started.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/acceptance/Desktop.h"
#include "tests/acceptance/Programs.h"
#include "tests/common/TempFolder.h"

namespace acceptance {

inline constexpr const char* kConfigurator = "QuelvoConfigurator.exe";
inline constexpr const char* kTray = "QuelvoTray.exe";
inline constexpr const char* kTitle = "Quelvo Configuration GUI version G9";

// Pages of the window, as the tab row shows them left to right.
enum class Page { Processes = 0, Configuration = 1, Log = 2 };

// The ways a user picks an item of a cell's fixed list. Every table of
// picking cases runs through all of them (kEveryPick).
enum class Pick {
    Mouse,     // a click on the cell's drop-down button, then on the item
    ListKeys,  // a click on the cell's text, Alt+Down, Up or Down to the item, Return;
               // in PickInCell the pointer first rests over each item where the list
               // drops down while Alt+Down drops it there and Return or Escape keeps
               // the value (going down the list Return over every other item, Escape
               // over the rest; coming back the other way round)
    Wheel,     // a click on the cell's text, F2, the wheel turned a notch an item over
               // the cell, the list left closed (Up and Down there go to the
               // next row, as in any cell)
    Letter,    // a click on the cell's text, the item's first letter typed (and
               // Return when that dropped the list down)
    Pointer,   // a click on the cell's text, the pointer left over the last item where
               // the list drops down, Alt+Down, the mouse moved onto the item, Return
};
inline constexpr Pick kEveryPick[] = {Pick::Mouse, Pick::ListKeys, Pick::Wheel, Pick::Letter};
// Those that pick from the list dropped down.
inline constexpr Pick kListPicks[] = {Pick::Mouse, Pick::ListKeys, Pick::Pointer};
const char* PickName(Pick pick);
void PrintTo(Pick pick, std::ostream* out);

// A list several views long that a table of cases runs in: the process
// list or the rule list.
enum class Which { Processes, Rules };
const char* WhichName(Which which);
void PrintTo(Which which, std::ostream* out);

// Whether a text holds a line, whatever ends its lines.
bool HasLine(const std::string& text, const std::string& line);

// The start of a settings file of a user who made the window roomy (so
// the rule list shows rows and room below them), left on a page, with
// every process listed.
std::string RoomyWindow(Page page);

class Scenario : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ---- the user's files --------------------------------------------------------------
    // A file of the programs' folder.
    std::string App(const std::string& name) const { return folder_.File("app/" + name); }
    std::string Read(const std::string& name) const { return TempFolder::Read(App(name)); }
    void Write(const std::string& name, const std::string& text) const;
    // The autostart entry the window's "Start with Windows" makes.
    std::string AutostartEntry() const { return folder_.File("config/autostart/Quelvo.desktop"); }
    // Waits until "Quelvo.ini" holds, or no longer holds, a line.
    bool SettingsShow(const std::string& line, bool present = true) const;
    // Places a test's own program on the user's PATH ahead of the system's.
    void PutOnPath(const std::string& name, const std::string& script) const;

    // ---- processes -----------------------------------------------------------------------
    // A program of the folder started as a user starts it, from elsewhere.
    pid_t Start(const std::string& name, const std::vector<std::string>& args = {});
    // The test's burner installed under a name and started; idle unless busy.
    pid_t StartBurner(const std::string& name, bool busy = false);
    std::vector<pid_t> Running(const std::string& name) const { return ProcessesOf(App(name)); }

    // ---- the configuration window --------------------------------------------------------
    // Starts the configurator and waits for its window and its first tick
    // (the tray status painted); false when neither comes.
    bool OpenWindow();
    // The window's inside on the screen, and a point of it in the window's
    // own coordinates (those of its form).
    Rect Inside() const { return desktop_.Geometry(window_); }
    // On a scaled desktop the form's pixels are the scale's screen pixels.
    Point At(int x, int y) const { return Inside().At(x * scale_, y * scale_); }
    Picture Shot() const { return desktop_.Grab(Inside()); }
    // The tabs where the server shows them; clicks one and waits until it
    // shows pressed.
    std::vector<Rect> Tabs() const;
    bool ShowPage(Page page);
    // The tray status label of the page shown: its box where it is painted
    // red or green (empty when neither).
    Rect StatusLabel(const ColourTest& colour) const;
    // Points of controls where the form places them. The window's inside
    // is laid out for 512 x 293: controls on a page sit below the 24
    // pixels of the tab row; those below the pages keep their distance
    // to the bottom, or to the bottom and the right.
    Point OnPage(int x, int y) const { return At(x, 24 + y); }
    Point FromBottom(int x, int y) const { return {Inside().left + x * scale_, Inside().bottom - (293 - y) * scale_}; }
    Point FromBottomRight(int x, int y) const
    {
        return {Inside().right - (512 - x) * scale_, Inside().bottom - (293 - y) * scale_};
    }
    // The status bar along the bottom.
    Point StatusBar() const { return {Inside().Center().x, Inside().bottom - 9}; }

    // The first tree list of the page shown, as the server shows it.
    ListView List() const { return ReadList(Shot(), Inside()); }
    // A click on the last row's processor bar gives the list the keyboard
    // (a row focused under the header would hide where the list's body
    // begins).
    void GiveTheListTheKeyboard();
    // Turns the wheel over the list, down for more than 0, and waits until
    // the list has followed and holds still.
    void Wheel(int notches);
    // Waits until the window holds still (a list scrolled, its bar moved).
    void Settle() const;
    // Rows whose cell in a column shows text (a drop-down button at the
    // cell's right end is not text).
    std::vector<std::size_t> RowsWithText(const ListView& list, std::size_t column) const;
    // The shape of the text a cell shows (left of a drop-down button),
    // the same for one text in every row, focused or not.
    std::string CellShape(const Picture& shot, const ListView& list, std::size_t row, std::size_t column) const;
    // The shape of each row's cell in a column, top to bottom.
    std::vector<std::string> CellShapes(const Picture& shot, const ListView& list, std::size_t column) const;
    // Waits until one row of the list shows text in a column; its index.
    bool WaitMarkedRow(std::size_t column, ListView& list, std::size_t& row) const;
    // Clicks a cell's drop-down button and waits for its list.
    Window OpenCellList(const ListView& list, std::size_t row, std::size_t column);
    // Drops a cell's list down, by its button or (ListKeys) with Alt+Down
    // after a click on the cell's text, and waits for it.
    Window OpenCellList(const ListView& list, std::size_t row, std::size_t column, Pick by);
    // Clicks the n-th of a drop-down list's items.
    void ClickListItem(Window popup, std::size_t item, std::size_t items);
    // Takes items[to] from a list dropped down on items[from]: a click on
    // it, or (ListKeys) arrows to it and Return; waits for the list to close.
    void ChooseInList(Window popup, const std::vector<std::string>& items, std::size_t from, std::size_t to, Pick by);
    // Picks items[to] in a cell that shows items[from], the way given.
    void PickInCell(const ListView& list, std::size_t row, std::size_t column, const std::vector<std::string>& items,
                    std::size_t from, std::size_t to, Pick by);
    // ---- a list dropped down under a resting pointer ----------------------------------------
    // Where the list of the fixed-list combo that has the keyboard drops
    // down: dropped down once with Alt+Down and closed with Escape; empty
    // when none came.
    Rect ListPlace();
    // The middle of the n-th of a list's items where it drops down.
    static Point ItemAt(Rect place, std::size_t item, std::size_t items);
    // Whether a list dropped down shows its n-th item highlighted.
    bool Highlighted(Window popup, std::size_t item, std::size_t items) const;
    // In such a combo showing items[from], whose list drops down over
    // place: the pointer rests over each item in turn while Alt+Down drops
    // the list down showing items[from] highlighted, and a key closes it:
    // Return over the even items and Escape over the odd ones, or the other
    // way round when flipped. The combo shows what `shows` read before.
    void KeepWhereverThePointerRests(Rect place, std::size_t items, std::size_t from, bool flipped,
                                     const std::function<std::string()>& shows);
    // The mouse moved from where it rests onto a dropped list's n-th item
    // until the list shows it highlighted; Return takes it.
    void FollowAndTake(Window popup, std::size_t item, std::size_t items);

    // A window the configurator shows besides its main one (a message
    // box, a dialog), the newest; 0 when there is none.
    Window ShownDialog() const;

    // A popup of the configurator (menu, drop-down list); 0 after the limit.
    Window WaitPopup(std::chrono::milliseconds limit = kPatience) const { return desktop_.WaitPopup(configurator_, limit); }
    bool NoPopup(std::chrono::milliseconds limit = kPatience) const;
    // A dialog of the configurator (message box, open dialog), mapped and
    // active; 0 after the limit.
    Window WaitDialog(std::chrono::milliseconds limit = kPatience) const;
    // The lines of a popup as bands of ink, top to bottom; clicks the n-th.
    std::vector<Rect> PopupLines(Window popup) const;
    bool ClickPopupLine(Window popup, std::size_t line);
    // Closes the window with OK and waits for the program to end; its exit code.
    int CloseWithOk();

    // The desktop the scenario runs on; a fixture of other desktops sets
    // them before SetUp.
    Shell shell_ = Shell::Openbox;
    int scale_ = 1;
    // The screen's size, "1024x300x24"; empty for the usual one.
    std::string screen_;
    Desktop desktop_;
    TempFolder folder_;
    pid_t configurator_ = -1;
    Window window_ = 0;

    // Variables every program started from now on gets besides the
    // session's (QUELVO_SCALE=1.5 starts it at 150 %).
    std::vector<std::string> moreEnvironment_;

    // A program placed in the programs' folder under a name.
    void Install(const std::string& name, const std::string& from) const;

    // ---- a list several views long ---------------------------------------------------------
    // The name of its k-th item: "p07" for a process, "r07.exe" for a rule.
    static std::string ItemName(Which which, int k);
    // The names of a view's items, for a report ("-" for a row of none of them).
    static std::string ListedItems(Which which, const std::vector<int>& rows);
    // Settings of a roomy window on the list's page, and items 0 to n - 1:
    // idle processes, started before the window opens (processRules, when
    // given, go into the settings: a rule that marks a process's row); or
    // that many "?Ignore" rules.
    void FillList(Which which, int items, const std::string& processRules = "");

private:
    std::vector<std::string> Environment() const;
    // Where sanitizer-built programs write their reports: files of this
    // prefix, read when the scenario ends, which fails on any of them.
    std::string SanitizerLogs() const { return folder_.File("sanitizer"); }
    void Report() const;

    std::vector<pid_t> started_;
};

}  // namespace acceptance
