#pragma once
// A seeded random user session with the configurator: the sanitizer-built
// program on a desktop of its own (tests/acceptance's Scenario), 60 to 200
// processes of the session's own coming, going and becoming other
// programs, and a user who does anything the window offers, by mouse and
// keyboard only. After each step the session checks what a user would
// notice: the program still runs, reported nothing to the sanitizer,
// shows no error box the step should not give, answers within 5 s, and
// every row it shows gives its process's priority as /proc has it.
// Gestures also carry what the user meant, which the session holds the
// window to: one that keeps (a list opened and closed without a pick,
// Escape, a click away) changes nothing in the cell, in /proc or in
// Quelvo.ini; a pick sets the item the screen showed highlighted when it
// was taken; a menu acts on the row focused when it opened, or on none.
// The pointer rests where a user leaves it: anywhere, often where a list
// is about to open. Odd seeds from 1000 on run on a desktop at 200 %.
//
// A step is a line of text ("click cell 3 2", "keys Alt+Down", "churn 17")
// whose targets are found on the screen when it runs, so a list of steps
// replays from a fresh start and can be shrunk by leaving steps out.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/acceptance/Scenario.h"
#include "tests/explore/CellReader.h"

namespace explore {

// The captions of the lists' columns, in the order of a row's values.
inline const std::vector<std::string> kProcessCaptions = {"CPU Inst.", "CPU Avg.", "Application Name", "Priority",
                                                          "Explicit Rule"};
inline const std::vector<std::string> kRuleCaptions = {"Application Name", "Explicit Rule"};
inline constexpr std::size_t kNameValue = 2, kPriorityValue = 3, kRuleValue = 4;

// The priority a row shows for a nice value.
std::string PriorityText(int nice);
// The number a step gives at a place among its words, or `otherwise`.
int Number(const std::vector<std::string>& words, std::size_t at, int otherwise = 0);

// What a step broke: its kind and the text that tells one fault from
// another (the sanitizer's first frame, an error box's title), and all
// there is to say about it.
struct Finding {
    std::string kind;
    std::string key;
    std::string detail;
    std::size_t step = 0;  // index of the step after which it showed

    explicit operator bool() const { return !kind.empty(); }
    bool Same(const Finding& other) const { return kind == other.kind && key == other.key; }
};

// Where the list of a held cell dropped down, as the screen told it: the
// row it lies against and the name that row reads, read alike twice
// (nothing where unread); for a click on the cell, the row in view it met,
// and the names that row showed as the button went down and just after
// (the program takes the press when it gets to it: a tick may sort the
// rows in between); and whether the rows moved since the click.
struct Opening {
    std::optional<std::size_t> place;
    std::vector<std::string> pressed;  // the held name alone without a click
    std::optional<std::size_t> row;
    std::optional<std::string> name;
    bool moved = false;
};
// On the row pressed (or held); on another row with the rows unmoved,
// which no user meant; or unjudged: unread, or the rows moved.
enum class Opened { OnPressed, WrongRow, Unjudged };
Opened JudgeOpening(const Opening& opening);

// How many of the session's rows the checks could read, for the summary.
struct Reading {
    long rows = 0, read = 0, checks = 0;
    long unusual = 0;  // rows read with a priority other than Normal
    long endedByMenu = 0;  // processes of the session the window's menu ended
    long judged = 0;  // gestures whose intent was judged
    long late = 0;    // rows or cells that lagged /proc past 3.5 s and were right once a refresh showed
};

class Session : public acceptance::Scenario {
public:
    explicit Session(std::uint64_t seed);
    ~Session() override;

    void TestBody() override {}

    // Starts the desktop, the session's processes and the window; false
    // with *error saying why.
    bool Begin(std::string* error);
    // Ends the window first (so that its report is read), then the rest.
    void End();

    // The next step a user might take, drawn from the session's generator
    // with what the screen shows now in mind.
    std::string NextStep();
    // Runs one step and checks the window; the first fault it shows.
    Finding Do(const std::string& step, std::size_t index);

    const Reading& Read() const { return reading_; }
    // Saves the screen for a report; its path.
    std::string Shoot(const std::string& name) const;

private:
    struct Worker {
        pid_t pid = -1;
        std::string name;      // the program file it runs now
        std::string becomes;   // the program it turns into on SIGUSR2, or ""
        std::string was;       // the program it ran before it turned, which a row may still show
        bool cycling = false;  // its use changes every second; it never ends on its own
    };
    // A value the gesture under way holds the window to: a cell of a list,
    // found again by its row's program name and its column's caption, or
    // the "Double-click Tray" option; as the screen, /proc and the
    // settings showed it when the gesture began.
    // A row in view as a picture showed it: its name and the held column's text.
    struct RowShown {
        std::string name;
        std::string text;
    };
    struct Held {
        bool active = false;
        acceptance::Page page = acceptance::Page::Processes;
        std::string caption;  // the column's header; "" for the option
        std::string name;     // the row's program name
        std::string text;     // the value shown
        std::map<pid_t, int> nices;  // the row's processes and their nice values
        std::vector<std::string> items;  // the items of its list, top to bottom
        std::optional<std::string> taken;  // the item taken from its list, as the screen showed it
        bool clicked = false;  // taken by a click on it: a pick, whatever the gesture meant
        std::map<pid_t, int> others;  // the nice values of the session's other processes
        std::string file;  // a file whose name is typed into the open dialog
        std::string dialog;  // what that dialog sets: "rule" or "launch"
        bool typed = false;  // and it was typed into that dialog, open
        std::vector<std::string> rules;  // the rules' names as the dialog's gesture began
        std::optional<std::size_t> place;  // the row in view the gesture clicked
        std::optional<acceptance::Picture> seen;  // the window as the click went down
        std::vector<RowShown> pressed;  // the clicked row as the button went down, and just after if another
        Window opened = 0;           // the held cell's list, as a step dropped it down
        bool openedAgainst = false;  // and whether it dropped down against the held row
        std::string wrongRow;  // the list dropped down on a row the click did not hit, told
    };
    // Whose row an open list lies against, as the screen tells.
    enum class Against { Held, Other, Unknown };
    // The menu of a process row as it opened: the row focused then, and
    // its processes; `known` false when the screen did not tell.
    struct Menu {
        Window popup = 0;
        bool known = false;
        std::string name;
        std::vector<pid_t> pids;
        bool rules = false;  // the rule list's menu
        std::vector<std::string> ruleNames;  // those of Quelvo.ini as it opened
    };

    // ---- processes ---------------------------------------------------------------------
    void StartWorker(std::mt19937_64& rng);
    // One of four processes whose order by use changes every second.
    void StartCyclingWorker(int phase);
    void EndWorker(std::size_t index, bool kill);
    void Churn(std::uint64_t seed);
    void Renice(std::size_t index, int nice);
    std::vector<Worker> ReapWorkers();
    const Worker* WorkerNamed(const std::string& name) const;
    // Gives processes that are not the session's own their first nice
    // value back: the user may have picked a priority in any row (those of
    // a held row once its gesture is judged).
    void RestoreOthers();
    // The processes a row of that program name may stand for.
    std::vector<pid_t> PidsNamed(const std::string& name) const;

    // ---- the screen -------------------------------------------------------------------
    bool Shown() const;
    int ActivePage() const;
    acceptance::Point Control(const std::string& name) const;
    std::optional<acceptance::Point> Target(const std::vector<std::string>& words, std::size_t at) const;
    Window OpenPopup() const;
    // A window of the configurator's other than its main one, shown: a dialog.
    Window OpenDialog() const;
    bool ProcessMenuOpen(Window popup) const;
    bool RuleMenuOpen(Window popup) const;
    // Every program name a row of either list may show: of processes there
    // are and were, and of rules.
    std::vector<std::string> NamesAnyRowShows() const;
    // The program names the rules of Quelvo.ini are for, in its order.
    std::vector<std::string> RuleNames() const;
    // The name read in the focused row of the process list, or "", with a
    // menu open or none.
    std::string FocusedProcessRow(Window popup) const;
    // The same, told apart: nothing when the screen does not tell, "" when
    // no row is focused.
    std::optional<std::string> FocusedRow(Window popup) const;
    // The captions of a list's headers, left to right ("" where unread),
    // and where the column of a caption shows now: users drag them.
    std::vector<std::string> Captions(const acceptance::Picture& shot, const acceptance::ListView& list) const;
    std::optional<std::size_t> ColumnOf(const acceptance::Picture& shot, const acceptance::ListView& list,
                                        const std::string& caption) const;
    // The caption of a page's list column by its index in the row's values.
    std::string CaptionOf(std::size_t value) const;
    // The row of a list that shows a program name, in a column.
    std::optional<std::size_t> RowNamed(const acceptance::Picture& shot, const acceptance::ListView& list,
                                        std::size_t column, const std::string& name) const;
    bool MayEndFocusedProcess(Window popup) const;
    void MakePopupSafe();

    // ---- steps ------------------------------------------------------------------------
    std::vector<std::string> Gesture();
    // A gesture of the kind that says what it means, or of the pointer.
    std::vector<std::string> MeantGesture(int kind);
    std::string RestingPlace();
    void Act(const std::vector<std::string>& words);
    void Click(const std::vector<std::string>& words, int button, bool twice);
    void Keys(const std::string& chord);
    // Pointer gestures: a rest, drags of headers, rows and out of the
    // window, the window sized by the window manager.
    void Rest(const std::vector<std::string>& words);
    void DragStep(const std::vector<std::string>& words);
    void Size(const std::vector<std::string>& words);

    // ---- what the user meant (Intent.cpp) -------------------------------------------------
    // "hold cell ROW VALUE", "hold busy VALUE" (the cell of the first row in
    // view whose use changes every second), "hold ctl dblclick", or "hold
    // file rule|launch" (a file to name in the open dialog): what the
    // gesture keeps or changes.
    void Hold(const std::vector<std::string>& words);
    void HoldFile(const std::string& sets);
    // The first row in view of a process whose use changes every second.
    std::optional<std::size_t> CyclingRow(const acceptance::Picture& shot) const;
    // The wheel over a target, a notch at a time; never over the held
    // cell, whose editor takes the wheel under the pointer.
    void Wheel(const std::vector<std::string>& words);
    // Where the held cell shows, found by its row's name: in a picture,
    // or on the screen now.
    std::optional<acceptance::Rect> HeldCell(const acceptance::Picture& shot) const;
    std::optional<acceptance::Rect> HeldCell() const;
    // The item of an open list the screen shows highlighted, read; or the
    // one under a point.
    std::optional<std::string> Highlighted(Window popup) const;
    std::optional<std::string> ItemAt(Window popup, acceptance::Point at) const;
    // Before a key or click that takes an item of the held value's list.
    void NoteTaken(const std::optional<acceptance::Point>& click);
    // "expect keep", "expect pick", "expect opened" (the held row's list
    // dropped down: a list the click opened on another row, which moved
    // under it, ends the gesture), "expect open" (the held row's list is
    // still open, against its row) or "expect added" (the typed file is
    // what the dialog set).
    Finding Expect(const std::string& what);
    Finding ExpectOpen(bool justOpened);
    // Right after each step: the held cell's list newly dropped down, and
    // where.
    void NoteOpened();
    // Right after a click on the held cell, with the screen as its button
    // went down and just after: the row it met.
    void NoteClickOnHeld(const acceptance::Picture& seen, const acceptance::Picture& after, acceptance::Point at);
    // The held row's processes and the session's others, with their nice
    // values now; false when a held priority could not be judged in /proc.
    bool TakeProcesses(Held& held) const;
    // What a row in view shows in a picture, for a held column; nothing
    // where unread.
    std::optional<RowShown> RowIn(const acceptance::Picture& shot, std::size_t row, const Held& held) const;
    // The rows a click on a row in view may have met.
    std::vector<RowShown> Pressed(const RowShown& seen, const acceptance::Picture& after, std::size_t row,
                                  const Held& held) const;
    Against AgainstHeldRow(Window popup) const;
    // The row a list lies against, in a screen read.
    std::optional<std::size_t> PopupRow(Window popup, const acceptance::Picture& shot,
                                        const acceptance::ListView& list) const;
    // The program names the rows in view show, top to bottom; nothing where
    // unread (a focus mark, a cut row).
    std::vector<std::optional<std::string>> NamesInView(const acceptance::Picture& shot,
                                                        const acceptance::ListView& list) const;
    // Whether a row shows another program now than as the held click went down.
    bool RowsMovedSinceClick(const acceptance::Picture& now, const acceptance::ListView& list) const;
    Finding ExpectAdded();
    Finding ExpectOthersKept();
    Finding ExpectInCell(const std::string& want, const std::string& how);
    Finding ExpectInProc(const std::string& want, const std::string& how);
    Finding ExpectInFile(const std::string& want, const std::string& how);
    // What Quelvo.ini holds for the held value: the rule of its name (""
    // for none) or the option's item; nothing when unread.
    std::optional<std::string> HeldInFile() const;
    // After each step: a process menu that opened, and processes the step
    // ended that were not of its row.
    void NoteMenu();
    Finding CheckMenuActs(const std::vector<Worker>& ended);
    // The rule list's menu, once closed: rules gone that were not of its row.
    Finding CheckRuleMenuActs();
    // ---- checks -------------------------------------------------------------------------
    Finding Check(const std::string& step, std::size_t index);
    Finding CheckDialogs(const std::string& step, std::size_t index);
    // The program has ended: how, after a step.
    Finding Ended(const std::string& step, int code);
    std::string MessageShape(Window dialog) const;
    // A report of the sanitizer by the program of that process id.
    Finding CheckSanitizer(pid_t program);
    Finding CheckAnswers();
    Finding CheckRows();
    // Whether the window has refreshed its process list since the call, as
    // the screen shows it: a process of the session's own whose row is in
    // view, not the held one, gets another priority, and its row is
    // watched until it shows it. True once it does; false when it did not
    // within the limit (the window lags); nothing when no row could tell.
    // A value that disagrees with /proc after such a refresh came back
    // stale; before it, the window is only late.
    std::optional<bool> RefreshedSince(std::string* witness);
    // The program names of the processes there are, and of those there
    // were, as rows may show them.
    struct Names {
        std::map<std::string, std::vector<pid_t>> pids;
        std::vector<std::string> all;
    };
    Names NamesShown() const;
    // Rows whose priority differs from their process's in /proc, told.
    std::string RowsAgainstProc(const acceptance::Picture& shot, const acceptance::ListView& list,
                                Reading& reading) const;

    std::uint64_t seed_;
    std::mt19937_64 rng_;
    std::vector<Worker> workers_;
    std::vector<std::string> madeNames_;  // every program name a process of the session had
    std::map<pid_t, int> firstNice_;
    int made_ = 0;
    int files_ = 0;
    std::size_t lastDelete_ = 1 << 30;
    std::deque<std::string> pending_;
    // The process list as last read whole.
    mutable acceptance::ListView lastList_;
    std::string sanitizerLog_;
    Display* pinger_ = nullptr;
    mutable CellReader reader_;
    Reading reading_;
    Held held_;
    Menu menu_;
    // Where the last click went: "under N" places the pointer below it,
    // where a list opens.
    acceptance::Point lastClick_;
    bool begun_ = false;
};

// A session run from a list of steps; the first finding.
struct Replay {
    Finding finding;
    std::string error;  // the session did not start
};
Replay RunSteps(std::uint64_t seed, const std::vector<std::string>& steps);

// Drops steps while the same finding still shows, within a time budget.
std::vector<std::string> Shrink(std::uint64_t seed, std::vector<std::string> steps, const Finding& finding,
                                std::chrono::seconds budget);

// Runs seeds for a time: every finding, shrunk, printed to the stream.
struct Summary {
    std::vector<std::string> findings;
    long sessions = 0, steps = 0;
    Reading reading;
};
// Seeds from the first on until the time is up, or `seeds` of them when
// not 0.
Summary Explore(std::uint64_t firstSeed, std::chrono::seconds run, std::size_t stepsPerSession,
                std::chrono::seconds shrinkBudget, std::ostream& out, std::size_t seeds);

}  // namespace explore
