// The tree list under a random programmer: a seeded sequence of public calls
// and of mouse and keyboard input, each checked against a small model of
// what a program using the list expects: a tree of ids, the focus and its
// events, the selection. Every run happens in a child process, so that a
// sanitizer report is a finding like any other; a finding is shrunk by
// deleting steps while it still shows, then printed with its seed.
#include "tests/common/ModelCalls.h"
#include "tests/common/ModelShrink.h"
#include "tests/common/ModelFindings.h"
#include "tests/common/RunApart.h"
#include "tests/components/treelist/tree_list_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "platform/system/clock.h"
#include "platform/windows/winuser.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

using namespace hostlib;
using namespace treelisttest;

namespace {

enum Op {
    kAdd, kAddFirst, kAddChild, kAddChildFirst, kInsert, kDelete, kDeleteChildren, kMove, kExpand, kCollapse,
    kFocus, kFocusNone, kUnfocus, kSelect, kDeselect, kClearSelection, kSelectAll, kSubselect, kDeleteSelection,
    kFreeze, kUnFreeze, kBeginUpdate, kEndUpdate, kSort, kShow, kAlwaysShowEditor, kImmediateEditor, kShowEdit,
    kHideEdit, kCancelEdit, kType, kClick, kDoubleClick, kDoubleClickDeleting, kMouseMove, kKey, kWait, kHandler,
    kDeleteAboveFocus, kValues, kRefocus, kHotHandler, kDrag, kDragHandler, kClear,
    kDragWith, kFocusNewest, kOpCount
};

const char* const kOpNames[kOpCount] = {
    "Add", "AddFirst", "AddChild", "AddChildFirst", "Insert", "Delete", "DeleteChildren", "MoveTo", "Expand",
    "Collapse", "Focus", "FocusNone", "Unfocus", "Select", "Deselect", "ClearSelection", "SelectAll", "Subselect",
    "DeleteSelection", "Freeze", "UnFreeze", "BeginUpdate", "EndUpdate", "Sort", "Show", "AlwaysShowEditor",
    "ImmediateEditor", "ShowEdit", "HideEdit", "CancelEdit", "Type", "Click", "DoubleClick", "DoubleClickDeleting",
    "MouseMove", "Key", "Wait", "Handler", "DeleteAboveFocus", "Values", "Refocus", "HotHandler", "Drag", "DragHandler",
    "Clear", "DragWith", "FocusNewest"};

// How often each call comes, out of the sum.
const int kOpWeights[kOpCount] = {
    10, 4, 10, 4, 5, 6, 2, 4, 5, 4,   // adding .. collapsing
    8, 2, 2, 3, 2, 1, 1, 1, 3,        // focus, selection, deletion of it
    2, 2, 2, 2, 2, 1, 1, 3, 2,        // brackets, sorting, showing, editor options, ShowEdit
    2, 1, 2, 5, 3, 2, 2, 4, 2,        // editing, input, waiting
    4,                                // an application's handler
    5,                                // a parent above the focus, then the focus
    3,                                // values for a node added without them
    6,                                // the focused node focused again
    2,                                // a hot-tracking handler
    3, 2,                             // a drag of a row, a drag handler
    1,                                // every node cleared
    4,                                // a drag with the drag options: hover, Ctrl, rows, focusing
    0};                               // the newest node focused: drawn by a recipe alone

struct Step {
    Op op = kAdd;
    int a = 0, b = 0, c = 0;
};

// A drag with the list's drag options, drawn from one step's numbers.
enum DragWithDrop { kWithOnCells, kWithOnIndent, kWithOutside, kWithDrops };
struct DragPlan {
    int source = 0;
    std::vector<int> extras;   // rows selected besides it (multi-select)
    DragWithDrop drop = kWithOnCells;
    bool focusing = false;     // DragFocusing
    bool autoCopy = false;     // AutoDragCopy
    bool ctrl = false;         // Ctrl held at the release
    bool expand = true, collapse = true;  // DragExpand, DragCollapse
    int wait = 500;            // WaitForExpandNodeTime
    int hoverPick = -1;        // a row with children whose button the drag rests on (-1: none)
    int rest = 0;              // ms resting there
    int targetPick = 0;
};
// What the drag met on its way, in model terms.
struct DragLog {
    std::vector<int> order;    // the selection in the list's order at the press
    int hovered = 0;
    int target = 0;
    bool ctrl = false;
    bool dragging = false;
    std::set<int> records;     // the records of the rows before the drop
};

struct Config {
    bool shown = true;
    bool multi = false;
    // A list a few rows high, whose rows scroll.
    bool low = false;
    // Hot tracking on: every pointer move over the rows tells OnHotTrackNode.
    bool hot = false;
};

Config ConfigOf(unsigned seed)
{
    std::mt19937 rng(seed * 2654435761u + 17u);
    const bool shown = rng() % 4 != 0;
    const bool multi = rng() % 2 == 0;
    const bool low = rng() % 2 == 0;
    return Config{shown, multi, low, rng() % 2 == 0};
}

// The handlers an application may hang on the list, each acting once when
// armed (a "Handler" call), from inside the event it names.
enum HandlerKind {
    kFocusDeletesLeft,      // OnFocusedNodeChanged: drop the row the focus left
    kFocusAddsChild,        // OnFocusedNodeChanged: a child under the row focused (a top row without one)
    kFocusShowsEditor,      // OnFocusedNodeChanged: ShowEdit on the row focused
    kFocusGoesBack,         // OnFocusedNodeChanged: refuse the move, focusing the row left again
    kSelectionFocusesTop,   // OnSelectionChanged: focus the first row
    kSelectionDeletesFocus, // OnSelectionChanged: delete the row focused
    kDeletionAdds,          // OnDeletion: add a top row
    kDeletionFocuses,       // OnDeletion: focus the first top row that stays
    kValueDeletesFocus,     // OnEditValueChanged: delete the row edited
    kFocusDeletesEntered,   // OnFocusedNodeChanged: delete the row focused
    kExpansionDeletes,      // OnExpanding, OnCollapsing: delete the row opening or closing
    kFreesList,             // any event: free the list, as a window closing
    kFreesForm,             // any event: free the list's owner form
    kCanSelectDeletes,      // OnCanSelectNode (SetSelected): delete the row asked about, allowing it
    kExpansionDeletesNext,  // OnExpanding, OnCollapsing inside a recursive call: delete the row's next sibling
    kExpandingShutsOthers,  // OnExpanding of the program's Expand: collapse its siblings recursively
    kHandlerKinds,
    // Armed by a "HotHandler" call, so that the "Handler" calls of kept
    // call lists still arm what they did.
    kHotDeletes = kHandlerKinds,  // OnHotTrackNode: delete the row under the pointer
    kHotAddsChild,                // OnHotTrackNode: a child under the row under the pointer
    kHotFocuses,                  // OnHotTrackNode: focus the row under the pointer
    kHotFreesList,                // OnHotTrackNode: free the list
    // Armed by a "DragHandler" call.
    kMoveToAdds,             // OnMoveTo: add a top row
    kEndDragDeletesDragged,  // OnEndDrag: delete the row dragged
    kDragOverAdds,           // OnDragOver: add a top row
    kDragDropFocusesTop,     // OnDragDrop: focus the first row
    // The drag's events free the list.
    kStartDragFrees, kDragDropFrees, kMoveToFrees, kEndDragFrees,
    // Armed by a "DragHandler" call numbered from 1000 on, so that the
    // numbers of kept call lists arm what they did.
    kDragOverFrees,          // OnDragOver: free the list (the drag's source) in mid-drag
    kMoveToDeletesDragged,   // OnMoveTo: delete the row dragged
    kAllHandlerKinds
};
const char* const kHandlerNames[kAllHandlerKinds] = {
    "OnFocusedNodeChanged deletes the row left", "OnFocusedNodeChanged adds a child", "OnFocusedNodeChanged shows the editor",
    "OnFocusedNodeChanged focuses the row left again", "OnSelectionChanged focuses the first row",
    "OnSelectionChanged deletes the focused row", "OnDeletion adds a row", "OnDeletion focuses the first row",
    "OnEditValueChanged deletes the edited row", "OnFocusedNodeChanged deletes the row focused",
    "OnExpanding or OnCollapsing deletes the row", "an event frees the list", "an event frees the list's form",
    "OnCanSelectNode deletes the row", "OnExpanding or OnCollapsing deletes the next row",
    "OnExpanding collapses the other rows", "OnHotTrackNode deletes the row", "OnHotTrackNode adds a child",
    "OnHotTrackNode focuses the row", "OnHotTrackNode frees the list", "OnMoveTo adds a row",
    "OnEndDrag deletes the row dragged", "OnDragOver adds a row", "OnDragDrop focuses the first row",
    "OnStartDrag frees the list", "OnDragDrop frees the list",
    "OnMoveTo frees the list", "OnEndDrag frees the list", "OnDragOver frees the list",
    "OnMoveTo deletes the row dragged"};
constexpr int kHotHandlerKinds = kMoveToAdds - kHandlerKinds;
constexpr int kFirstDragHandlerKinds = kDragOverFrees - kMoveToAdds;
constexpr int kLaterDragHandlerKinds = kAllHandlerKinds - kDragOverFrees;
constexpr int kLaterDragHandlers = 1000;
// One call in this many is preceded by a node added under a hold.
constexpr unsigned kAddUnderAHoldOdds = 50;

// A sorted list takes a node while frozen or inside an update, then lays
// out again: the sort the node posted must run as the hold ends. Each call
// rarely meets the others before the state moves on (another sort order, a
// deletion or a bracket's end sorting at once), so they come together. Two
// in three nodes come without values, added at the end their Null key does
// not sort them to; half go among the top rows, where most siblings are.
// Inside an update, a third of the times the node comes before it and
// takes its values inside: the update's end alone sorts it in.
void AddUnderAHold(std::mt19937& own, std::vector<Step>& steps)
{
    const auto number = [&own] { return static_cast<int>(own() % 1000); };
    const bool frozen = own() % 2 == 0;
    const int order = 1 + static_cast<int>(own() % 2);  // ascending, descending
    steps.push_back(Step{kSort, order, number(), number()});
    const bool child = own() % 2 == 0;
    const Op op = order == 1 ? (child ? kAddChild : kAdd) : (child ? kAddChildFirst : kAddFirst);
    const int relative = own() % 2 == 0 ? number() / 7 * 7 : number();
    const int valueless = own() % 3 != 0 ? 1 : 0;
    const Step add{op, relative, number() / 3 * 3 + valueless, number()};
    const bool valuesInside = !frozen && own() % 3 == 0;
    if (valuesInside) steps.push_back(Step{add.op, add.a, add.b / 3 * 3 + 1, add.c});
    steps.push_back(Step{frozen ? kFreeze : kBeginUpdate});
    steps.push_back(valuesInside ? Step{kValues, number(), number(), number()} : add);
    steps.push_back(Step{frozen ? kUnFreeze : kEndUpdate});
}

// One call in this many is preceded by a node added and focused inside an
// update, and one in this many by moves in a list not sorted.
constexpr unsigned kFocusAddedOdds = 40;
constexpr unsigned kMovesUnsortedOdds = 40;

// A program filling its list inside an update focuses the node it just
// added (the configurator's rule list does), by any of the calls an
// application uses; at times a deletion or another focus comes first, or
// another call after, before the update ends.
void FocusAddedInUpdate(std::mt19937& own, std::vector<Step>& steps)
{
    const auto number = [&own] { return static_cast<int>(own() % 1000); };
    steps.push_back(Step{kBeginUpdate});
    const unsigned before = own() % 6;
    if (before == 0) steps.push_back(Step{kDelete, number(), number(), number()});
    if (before == 1) steps.push_back(Step{kFocus, number(), number(), number()});
    const Op adds[] = {kAdd, kAddFirst, kAddChild, kAddChildFirst, kInsert};
    const Step add{adds[own() % 5], number(), number(), number()};
    steps.push_back(add);
    if (own() % 4 == 0) steps.push_back(Step{adds[own() % 5], number(), number(), number()});
    steps.push_back(Step{kFocusNewest, number(), number(), number()});
    const unsigned after = own() % 6;
    if (after == 0) steps.push_back(Step{kDelete, number(), number(), number()});
    if (after == 1) steps.push_back(add);
    steps.push_back(Step{kEndUpdate});
}

// Moves are judged by their place only where no sort orders the rows: the
// program turns sorting off, moves a few nodes, mostly before another, and
// turns the order it had back on.
void MovesUnsorted(std::mt19937& own, std::vector<Step>& steps, int sortA)
{
    const auto number = [&own] { return static_cast<int>(own() % 1000); };
    steps.push_back(Step{kSort, 0, number(), number()});
    for (unsigned n = 2 + own() % 3; n > 0; --n) {
        const int mode = own() % 2 ? static_cast<int>(tlamInsert) : static_cast<int>(own() % 5);
        steps.push_back(Step{kMove, number(), number(), number() / 5 * 5 + mode});
    }
    if (sortA % 3 != 0) steps.push_back(Step{kSort, sortA, number() / 2 * 2 + 1, number()});
}

std::vector<Step> StepsOf(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::discrete_distribution<int> pick(std::begin(kOpWeights), std::end(kOpWeights));
    // Recipes draw from their own generator, so a seed's other calls stay.
    std::mt19937 own(seed * 2246822519u + 3u);
    std::mt19937 focusing(seed * 3266489917u + 5u), moving(seed * 668265263u + 7u);
    std::vector<Step> steps;
    // The brackets and freezes the calls so far leave open, as far as the
    // calls tell: input never reaches a list inside them.
    int updates = 0, frozen = 0;
    for (int i = 0; i < count; ++i) {
        if (own() % kAddUnderAHoldOdds == 0 && updates == 0 && frozen == 0) AddUnderAHold(own, steps);
        if (focusing() % kFocusAddedOdds == 0) FocusAddedInUpdate(focusing, steps);
        if (moving() % kMovesUnsortedOdds == 0) {
            const auto last = std::find_if(steps.rbegin(), steps.rend(), [](const Step& made) { return made.op == kSort; });
            MovesUnsorted(moving, steps, last == steps.rend() ? 0 : last->a);
        }
        Step s;
        s.op = static_cast<Op>(pick(rng));
        // A selection the program made is followed by a key half the time,
        // a change of ImmediateEditor or a handler armed by a click: the
        // weights alone seldom bring one before the state changes again.
        const Op previous = steps.empty() ? kAdd : steps.back().op;
        const bool selectionBefore = previous == kSelect || previous == kSelectAll || previous == kSubselect;
        if (selectionBefore && s.op != kKey && rng() % 2) s.op = kKey;
        const bool clickAfterOption = (previous == kImmediateEditor || previous == kHandler) && rng() % 2;
        if (clickAfterOption) s.op = kClick;
        s.a = static_cast<int>(rng() % 1000);
        s.b = static_cast<int>(rng() % 1000);
        s.c = static_cast<int>(rng() % 1000);
        // That click is a plain left one in the middle of a row's cells.
        if (clickAfterOption) s.b = s.b / 5 * 5 + 2, s.c = s.c / 12 * 12;
        // A handler that acts inside one call alone is armed before it.
        if (previous == kHandler) {
            const int kind = steps.back().a % kHandlerKinds;
            if (kind == kCanSelectDeletes) s.op = kSelect;
            if (kind == kExpandingShutsOthers) s.op = kExpand;
            if (kind == kExpansionDeletesNext) s.op = kExpand, s.b = s.b / 3 * 3;
            // Half the clicks after arming a freeing handler are keys that
            // move the focus instead: Down or Page Down, Shift or Ctrl at times.
            if ((kind == kFreesList || kind == kFreesForm) && clickAfterOption && s.a % 2)
                s.op = kKey, s.a = s.a / 17 * 17 + (s.b % 2 ? 0 : 14);
            // A selection handler meets the program's focus move half the time.
            if ((kind == kSelectionFocusesTop || kind == kSelectionDeletesFocus) && !clickAfterOption) s.op = kFocus;
        }
        // A hot-tracking handler meets a pointer move over the rows.
        if (previous == kHotHandler && s.op != kClick) s.op = kMouseMove, s.b = s.b / 5 * 5 + 2;
        // A drag handler meets a drag; so does a freeing one now and then.
        // Half of those drop on a row's cells, where a move follows.
        if (previous == kDragHandler) s.op = kDrag, s.b = s.b % 2 ? s.b / 5 * 5 : s.b;
        // The drag handlers added later come as often as each of the first.
        if (s.op == kDragHandler && s.b % 5 == 0) s.a = kLaterDragHandlers + s.a % kLaterDragHandlerKinds;
        if (previous == kHandler && (steps.back().a % kHandlerKinds == kFreesList) && s.c % 4 == 0) s.op = kDrag;
        // A selection the program made is toggled by a Ctrl+click now and
        // then: on a node selected or not, in the middle of its cells.
        if (selectionBefore && s.op != kKey && s.a % 2 == 0) s.op = kClick, s.b = s.b / 5 * 5 + 2, s.c = s.c / 6 * 6 + 4;
        // Half the clicks drawn inside brackets come after the program
        // closed them all, so that clicks are judged as often as made.
        // So are the drags with options, which input outside them alone makes.
        if ((s.op == kClick && s.a % 2 == 0) || s.op == kDragWith) {
            for (; updates > 0; --updates) steps.push_back(Step{kEndUpdate});
            for (; frozen > 0; --frozen) steps.push_back(Step{kUnFreeze});
        }
        if (s.op == kBeginUpdate) ++updates;
        if (s.op == kEndUpdate) updates = std::max(0, updates - 1);
        if (s.op == kFreeze) ++frozen;
        if (s.op == kUnFreeze) frozen = std::max(0, frozen - 1);
        steps.push_back(s);
    }
    return steps;
}

std::string StepText(const Step& s)
{
    return std::string(kOpNames[s.op]) + " " + std::to_string(s.a) + " " + std::to_string(s.b) + " " + std::to_string(s.c);
}

// A finding: the kind decides whether a shrunk list still shows it.
struct Finding {
    std::string kind;
    std::string text;
    int step = 0;  // the step it showed at (1-based); 0: at the end or unknown
};

constexpr int kMaxNodes = 40;
constexpr unsigned kRunSeconds = 300;

int IdOf(const TcxTreeListNode* node)
{
    return node ? static_cast<int>(reinterpret_cast<std::intptr_t>(node->Data())) : 0;
}

void* DataOf(int id) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(id)); }

// The sort key of a node: in no order of the ids, and often the same for
// several nodes, whose records' order then decides.
std::string KeyOf(int id) { return std::to_string(10 + (id * 7919) % 17); }


// What a handler did, in model terms: the model then predicts its effect as
// that of the same call made by the program.
struct HandlerAction {
    enum What { kDeleted, kAdded, kFocused } what;
    int id = 0;      // deleted or focused (0: none); added: the new id
    int parent = 0;  // added: under it
};

class Mismatch : public std::runtime_error {
public:
    Mismatch(std::string kind, const std::string& text) : std::runtime_error(text), kind_(std::move(kind)) {}
    const std::string& Kind() const { return kind_; }

private:
    std::string kind_;
};

// ---- the model --------------------------------------------------------------------------

struct ModelNode {
    int parent = 0;
    std::vector<int> kids;
    bool open = false;  // the collapsed bit is clear
};

class Model {
public:
    std::map<int, ModelNode> nodes{{0, ModelNode{}}};
    int nextId = 1;
    int focus = 0;
    std::set<int> selection;

    int Count() const { return static_cast<int>(nodes.size()) - 1; }
    bool Has(int id) const { return id != 0 && nodes.count(id) != 0; }
    const ModelNode& At(int id) const { return nodes.at(id); }
    ModelNode& At(int id) { return nodes.at(id); }

    // Every node in pre-order.
    std::vector<int> PreOrder() const
    {
        std::vector<int> out;
        Walk(0, out, false);
        return out;
    }
    std::vector<int> VisibleOrder() const
    {
        std::vector<int> out;
        Walk(0, out, true);
        return out;
    }
    bool Expanded(int id) const { return At(id).open && !At(id).kids.empty(); }
    bool Visible(int id) const
    {
        for (int p = At(id).parent; p != 0; p = At(p).parent)
            if (!Expanded(p)) return false;
        return true;
    }
    int NearestVisible(int id) const
    {
        while (id != 0 && !Visible(id)) id = At(id).parent;
        return id;
    }
    bool Below(int id, int ancestor) const
    {
        for (int p = At(id).parent; p != 0; p = At(p).parent)
            if (p == ancestor) return true;
        return false;
    }
    // The node at a visible position, clamped into the visible rows; none without rows.
    int AtVisibleIndex(int index) const
    {
        const std::vector<int> order = VisibleOrder();
        if (order.empty() || index < 0) return 0;
        return order[static_cast<std::size_t>(std::min<int>(index, static_cast<int>(order.size()) - 1))];
    }
    int VisibleIndex(int id) const
    {
        const std::vector<int> order = VisibleOrder();
        const auto at = std::find(order.begin(), order.end(), id);
        return at == order.end() ? -1 : static_cast<int>(at - order.begin());
    }

    int NewNode(int parent, int before, bool first)
    {
        const int id = nextId++;
        nodes[id].parent = parent;
        Link(id, parent, before, first);
        return id;
    }
    int Level(int id) const
    {
        int level = 0;
        for (int p = At(id).parent; p != 0; p = At(p).parent) ++level;
        return level;
    }
    void Link(int id, int parent, int before, bool first)
    {
        At(id).parent = parent;
        std::vector<int>& kids = At(parent).kids;
        if (before) kids.insert(std::find(kids.begin(), kids.end(), before), id);
        else if (first) kids.insert(kids.begin(), id);
        else kids.push_back(id);
    }
    void Unlink(int id)
    {
        ModelNode& parent = At(At(id).parent);
        parent.kids.erase(std::find(parent.kids.begin(), parent.kids.end(), id));
        if (parent.kids.empty()) parent.open = false;
    }
    // Removes the subtree; answers its ids.
    std::vector<int> Remove(int id)
    {
        std::vector<int> gone;
        Walk(id, gone, false);
        gone.push_back(id);
        Unlink(id);
        for (int g : gone) {
            nodes.erase(g);
            selection.erase(g);
        }
        return gone;
    }
    void SetOpen(int id, bool open, bool recurse)
    {
        if (!At(id).kids.empty()) At(id).open = open;
        if (recurse)
            for (int kid : At(id).kids) SetOpen(kid, open, true);
    }

private:
    void Walk(int id, std::vector<int>& out, bool visibleOnly) const
    {
        if (visibleOnly && id != 0 && !Expanded(id)) return;
        for (int kid : At(id).kids) {
            out.push_back(kid);
            Walk(kid, out, visibleOnly);
        }
    }
};

}  // namespace

// ---- the programmer -------------------------------------------------------------------------

class TheRandomProgrammer : public TreeListTest {
protected:
    // The font library's caches are filled once, before any run: they are
    // the parent's, not a leak of a run.
    void SetUp() override
    {
        TreeListTest::SetUp();
        if (__lsan_disable) __lsan_disable();
        Play(Config{true, false}, StepsOf(0, 20), false);
        if (__lsan_enable) __lsan_enable();
        endSignals_.Honour();
    }
    void TearDown() override
    {
        endSignals_.Restore();
        TreeListTest::TearDown();
    }
    // Runs the steps on a fresh list in this process; the first finding, if any.
    std::optional<Finding> Play(const Config& config, const std::vector<Step>& steps, bool trace);
    // The same in a child process (a crash is a finding too).
    std::optional<Finding> PlayApart(const Config& config, const std::vector<Step>& steps, bool quiet);
    // Stops at the deadline with the shortest list found by then.
    std::vector<Step> Shrink(const Config& config, std::vector<Step> steps, const Finding& finding,
                             std::chrono::steady_clock::time_point deadline);
    // Runs one seed; prints and answers its finding, shrunk for at most shrinkSeconds.
    bool RunSeed(unsigned seed, int steps, int shrinkSeconds);
    void Report(const std::string& label, const Config& config, const std::vector<Step>& steps,
                const Finding& finding);
    // The windows made the end signals messages to a loop a long run never
    // pumps (it waits on its runs): they end it and its run again.

private:
    // ---- one run
    void Setup(const Config& config);
    void Teardown();
    void Do(const Step& step);
    void Check(const Step& step);
    void Settle();
    void SettleAsTold();
    void FocusLeftForNone(bool takesSelection);
    void BracketClosed();
    void TraceRows();
    bool AnySorted() const;

    // Resolving a step's numbers against the model.
    int Pick(int n, bool orNone = false) const;
    TcxTreeListNode* Real(int id) const;
    TcxTreeListNode* Create(int id, TcxTreeListNode* made, bool values = true);
    void DoValues(const Step& s);
    std::vector<int> EmptiedParents(const std::vector<int>& targets) const;
    void CloseEmptied(const std::vector<int>& emptied);
    void Note(const std::string& call);

    // The calls.
    void DoAdd(const Step& s, std::optional<int> relativeGiven = std::nullopt);
    void DoDelete(int id);
    void DoDeleteChildren(int id);
    void DoMove(const Step& s);
    void DoFocus(int id);
    void DoFocusNewest(const Step& s);
    int Newest() const;
    bool ShowsNewest(const Step& s) const;
    void DoDeleteSelection();
    void DoClear();
    void Deleted(const std::vector<int>& gone);
    void FocusChangedTo(int id, bool takesSelection = true);
    void ProgramFocus(int id);
    int RowNow(int id) const;
    Model Shown(bool sorted) const;
    static void TakeListedOrder(std::vector<int>& kids, const std::vector<int>& listed);
    bool SortedSinceCheck() const { return sortRan_ && (!sortKnown_ || sortOrder_ != soNone); }
    void WaitAtFocus();
    void RecordsRenumbered();
    void FullSortMade();
    void Input(const Step& s);
    POINT TargetPoint(const Step& s, bool& found);
    std::optional<int> PredictKey(int key, int modifier) const;
    void PredictClick(POINT p, bool plain, bool ctrl);
    void PredictCtrlClickSelection(int id);
    bool ClickOnEditor(POINT p) const;
    void ClickAsCall(int id);
    bool JudgedInClicks() const;
    void ClickEmpty(const Step& s);
    void ScrollBeforeClick(const Step& s);
    int RowUnder(POINT p) const;
    void PredictClickEditor(TcxTreeListHitTest* hit, int id);
    std::optional<std::set<int>> PredictKeySelection(int key, int modifier, std::optional<int> focus) const;
    void Adopt();
    void AdoptTree();
    void KeepPredicted(int focus, bool selectionKnown);
    // The application's handlers.
    void InstallHandlers();
    void FocusHandler(TcxTreeListNode* from, TcxTreeListNode* to);
    void SelectionHandler();
    void DeletionHandler(TcxTreeListNode* node);
    void ValueHandler();
    void ExpansionHandler(TcxTreeListNode* node, bool expanding);
    void CanSelectHandler(TcxTreeListNode* node);
    void HotTrackHandler(TcxTreeListNode* node);
    void InstallDragHandlers();
    bool DragHandler(const char* event, HandlerKind frees);
    void DoDrag(const Step& s);
    std::vector<int> RowsInView() const;
    void FocusedRowInView(const std::string& what);
    bool Drag(const Step& s, int source, int target, int kind);
    void PredictDrop(int source, int target, int kind);
    void DoDragWith(const Step& s);
    bool DragWith(const DragPlan& plan, DragLog& log);
    void Hover(const DragPlan& plan, DragLog& log);
    std::vector<int> Subtree(int id) const;
    std::vector<int> DroppedRows(const DragPlan& plan, const DragLog& log) const;
    void PredictDragWith(const DragPlan& plan, const DragLog& log);
    void ModelCopy(int id, int parent, std::map<int, int>& copies);
    void AdoptCopies(const std::map<int, int>& copies, const std::set<int>& records);
    std::vector<int> SafeRowsInView() const;
    void JudgeAddedSorted(const std::string& added);
    void ModelMove(int id, int target, TcxTreeListNodeAttachMode mode);
    void DeleteNext(TcxTreeListNode* node);
    int ExpandTarget(int n) const;
    void ShutOthers(TcxTreeListNode* node);
    bool Fire(HandlerKind kind);
    bool MaybeFree(bool guarded = true);
    bool AfterFree(const char* event);
    bool Freed();
    int FirstStayingTopNode(TcxTreeListNode* going) const;
    void SortedOrder(std::vector<int>& kids) const;
    void JudgeSort();
    std::map<int, std::vector<int>> SiblingLists() const;
    void NoteListsSorted();
    void TakeKeys();
    int CompareRows(TcxTreeListNode* a, TcxTreeListNode* b) const;
    int Tier(TcxTreeListNode* node, int column) const;
    void DoDeleteAboveFocus(const Step& s);
    // The in-place editor.
    void PlanEditor(const Step& s);
    bool EditorCanShow() const;
    void JudgeEditor();
    bool MaybeDoublePress(POINT at, bool right);

    // Checks.
    void CheckTree();
    void CheckFocus();
    void CheckEvents();
    void CheckSelection();
    void CheckSelectionTold();
    std::set<int> ListSelection() const;
    bool Live() const { return shown_ && frozen_ == 0 && updates_ == 0; }
    [[noreturn]] void Fail(const std::string& kind, const std::string& text) { throw Mismatch(kind, text); }

    Model model_;
    Config config_;
    bool shown_ = false;
    int frozen_ = 0;
    int updates_ = 0;
    bool sorted_ = false;
    bool unsortAfterCheck_ = false;
    bool trace_ = false;
    // The deletion of the focused node waits for the end of the outermost
    // update: the node then at its visible position takes the focus.
    bool pending_ = false;
    int pendingIndex_ = -1;
    bool pendingNone_ = false;
    // The focused node whose deletion waits, and whether the program's focus
    // to none was expected as a change from a node still focused then.
    int pendingFrom_ = 0;
    bool pendingNoneExpected_ = false;
    // The deletion waiting was made by a handler as an update's end told a
    // change: its settling is a move of its own, after the update.
    bool pendingAfterUpdate_ = false;
    // Deletions inside an update whose records are not yet removed.
    bool queued_ = false;
    // The nodes the deletion under way removes, which the model removes
    // once the call returns.
    std::vector<int> going_;
    // Inside Clear(): 0 until the clear tells the focus's move, which it does
    // once every row went; then the first id added after, which stays.
    bool clearing_ = false;
    int clearToldAt_ = 0;
    // The nodes whose deletion the list told (OnDeletion), and the one it
    // tells now: inside the call, those told before and not above it are gone.
    std::vector<int> told_;
    int telling_ = 0;
    // A sort ran during this call: the rows stand sorted before the model
    // takes their order at the check.
    bool sortRan_ = false;
    // The sibling lists (by parent, the root's -1) a sort in this call
    // reordered: a sort of one node's siblings leaves the others alone.
    std::set<int> listsSorted_;
    // The wait's row was taken in those sorted rows.
    bool pendingSorted_ = false;
    // Focus changes the model expects and the list reports, as ids.
    std::vector<std::pair<int, int>> expected_;
    std::vector<std::pair<int, int>> reported_;
    bool bracketOpen_ = false;
    int bracketStartFocus_ = 0;
    int bracketOriginalFocus_ = 0;
    int bracketChanges_ = 0;
    std::string predictedError_;
    quelvo::test::EndSignals endSignals_;
    std::vector<int> deletedByHandler_;
    // The handler armed to act once (-1: none), and whether one acts now.
    int armed_ = -1;
    bool inHandler_ = false;
    bool inSelectionCall_ = false;
    bool settingSelected_ = false;
    // The program's own focus call: in a multi-select list the focus move
    // cancels the selection to the node focused, told as a selection change.
    bool inFocusCall_ = false;
    // The node the program's Expand or Collapse call names (0: none).
    int expandTarget_ = 0;
    // A handler frees the list (or its form): nothing of the call may run
    // on; the programmer drops its model and goes on with a fresh list.
    bool freeing_ = false;
    bool freed_ = false;
    // Input under way: a handler frees the list from any of its events,
    // inside input or the program's own calls alike;
    // QUELVO_MODEL_FREE_ANYWHERE=0 keeps the freeing to input's focus,
    // selection and expansion events.
    bool inInput_ = false;
    // A pointer move with no button down under way.
    bool inMouseMove_ = false;
    // The row a drag under way drags (0: none).
    int dragged_ = 0;
    // A drag under way copies rows: a node with a record made after those
    // of the rows as it dropped is a copy.
    bool copying_ = false;
    std::set<int> dropRecords_;
    std::string afterFree_;
    // An event the list's options say it never raises.
    std::string unasked_;
    // Sorting: the key column's values, the order the program set (none
    // once a header click may have sorted by another column), a sort the
    // and a call after which the list must stand sorted.
    std::map<int, std::string> keys_;
    // What orders before a key: a record never written to (0) before a
    // Null (1) before a value (2).
    std::map<int, int> tiers_;
    TcxDataSortOrder sortOrder_ = soNone;
    bool sortKnown_ = true;
    bool sortPoint_ = false;
    // Nodes added: the list sorts them in once it lays out.
    bool addedUnsorted_ = false;
    // Nodes added without values (their key Null, sorting first), and the
    // nodes given values inside an update, whose end tells the change: of
    // one record, which sorts its siblings, or of all (several records, or
    // nodes added or deleted besides), which sorts every list.
    std::set<int> valueless_;
    std::set<int> valuesInUpdate_;
    bool recordsInUpdate_ = false;
    // Values given outside an update: the node's siblings sort at once.
    std::optional<int> valuesSorted_;
    // What a sort the list made left out of order, seen as it ended, and
    // the sibling lists as each sort under way began.
    std::string sortFault_;
    std::vector<std::map<int, std::vector<int>>> sortsUnderWay_;
    // Input whose outcome the model predicts: the focus it leads to, and
    // the selection where the model knows it (a multi-select list's anchor
    // for Shift and Ctrl is not modelled).
    std::optional<int> predictedFocus_;
    std::optional<std::set<int>> predictedSelection_;
    int focusBeforeInput_ = 0;
    // The in-place editor: open or closed as the model rules, or unknown
    // where it does not (inside brackets, after a handler acted, after a
    // deletion or a move with AlwaysShowEditor) until a call decides it
    // again. What a call does to it is planned before the call is made.
    enum class Editor { kClosed, kOpen, kUnknown };
    enum class EditorRule { kKeep, kClose, kOpenIfCan, kUnknown };
    Editor editor_ = Editor::kClosed;
    EditorRule editorRule_ = EditorRule::kKeep;
    bool alwaysShowEditor_ = false;
    bool immediateEditor_ = true;
    // The editor a predicted input leaves (none: taken from the list).
    std::optional<Editor> predictedEditor_;
    // A click with a handler armed, judged as the program's focus call it
    // amounts to (the handler's effect on top) by the check after it.
    bool clickAsCall_ = false;
    bool selectionAsListed_ = false;
    // A press on an expand button closed the node: a focus it hides goes
    // up inside the press, under the held button, so the selection stays.
    bool pressCollapse_ = false;
    bool handlerActed_ = false;
    bool editorAdopted_ = false;
    int focusAtStep_ = 0;
    TcxTreeListColumn* columnAtStep_ = nullptr;
    // The last presses, as the platform pairs them into double clicks.
    struct Press {
        POINT at{};
        std::uint64_t time = 0;
        bool right = false;
    };
    std::vector<Press> presses_;
    // The selection at the last check outside an update, and the
    // OnSelectionChanged events told since.
    std::set<int> selectionAtCheck_;
    int selectionTold_ = 0;
};

namespace {

bool IsInput(Op op) { return op == kShow || (op >= kType && op <= kKey) || op == kDrag || op == kDragWith; }

}  // namespace

int TheRandomProgrammer::Pick(int n, bool orNone) const
{
    const std::vector<int> ids = model_.PreOrder();
    if (ids.empty() || (orNone && n % 7 == 0)) return 0;
    return ids[static_cast<std::size_t>(n) % ids.size()];
}

TcxTreeListNode* TheRandomProgrammer::Real(int id) const
{
    if (id == 0) return nullptr;
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext())
        if (IdOf(node) == id) return node;
    return nullptr;
}

void TheRandomProgrammer::Note(const std::string& call)
{
    if (!trace_) return;
    std::printf("    %s\n", call.c_str());
    std::fflush(stdout);
}

void TheRandomProgrammer::Setup(const Config& config)
{
    config_ = config;
    model_ = Model{};
    shown_ = config.shown;
    frozen_ = updates_ = 0;
    sorted_ = pending_ = unsortAfterCheck_ = bracketOpen_ = false;
    armed_ = -1;
    inHandler_ = settingSelected_ = freeing_ = freed_ = inInput_ = false;
    expandTarget_ = 0;
    afterFree_.clear();
    unasked_.clear();
    keys_.clear();
    sortOrder_ = soNone;
    sortKnown_ = true;
    sortPoint_ = addedUnsorted_ = recordsInUpdate_ = false;
    valuesInUpdate_.clear();
    valueless_.clear();
    valuesSorted_.reset();
    sortFault_.clear();
    sortsUnderWay_.clear();
    predictedFocus_.reset();
    queued_ = false;
    expected_.clear();
    told_.clear();
    telling_ = 0;
    sortRan_ = pendingSorted_ = false;
    listsSorted_.clear();
    reported_.clear();
    editor_ = Editor::kClosed;
    editorRule_ = EditorRule::kKeep;
    alwaysShowEditor_ = handlerActed_ = editorAdopted_ = false;
    immediateEditor_ = true;
    predictedEditor_.reset();
    clickAsCall_ = selectionAsListed_ = pressCollapse_ = false;
    presses_.clear();
    selectionAtCheck_.clear();
    selectionTold_ = 0;
    MakeTreeList(3, config.shown);
    if (config.low) list->SetHeight(110);
    // Keys typed into a cell are text: the editable columns hold strings.
    MakeInteger(Column(2));
    Column(2)->Options()->SetEditing(false);
    list->OptionsSelection()->SetMultiSelect(config.multi);
    list->OptionsBehavior()->SetHotTrack(config.hot);
    dragged_ = 0;
    copying_ = false;
    InstallHandlers();
    InstallDragHandlers();
    list->OnSorting = TNotifyEvent::FromFunction([this](TObject*) {
        if (!AfterFree("OnSorting")) sortsUnderWay_.push_back(SiblingLists());
    });
    list->OnAfterSorting = TNotifyEvent::FromFunction([this](TObject*) {
        if (AfterFree("OnAfterSorting")) return;
        sortRan_ = true;
        NoteListsSorted();
        TakeKeys();
        JudgeSort();
    });
    // A value the user typed reaches its record with the editor still there:
    // the list takes it as a change of every record and sorts every list at
    // once, taking the sort a new node posted (as a value written then does).
    list->OnNodeChanged =
        TcxTreeListNodeDataChangedEvent::FromFunction([this](TObject*, TcxTreeListNode*, TcxTreeListColumn*) {
            if (!AfterFree("OnNodeChanged") && list->Controller()->EditingController()->Edit()) FullSortMade();
        });
    list->OnDblClick = TNotifyEvent::FromFunction([this](TObject*) {
        if (AfterFree("OnDblClick") || deletedByHandler_.empty() || deletedByHandler_.front() != -1) return;
        deletedByHandler_.clear();
        if (TcxTreeListNode* node = list->FocusedNode()) {
            deletedByHandler_.push_back(IdOf(node));
            // A call of the application's, not the list's own input.
            const bool input = std::exchange(inInput_, false);
            node->Delete();
            inInput_ = input;
        }
    });
    if (config.shown && list->CanFocus()) list->SetFocus();
    Pump();
}

void TheRandomProgrammer::Teardown()
{
    if (!list) {
        // A handler freed the list and the run ended there: its form stays.
        if (form) form->Free();
        form = nullptr;
        return;
    }
    list->OnFocusedNodeChanged = {};
    list->OnSelectionChanged = {};
    list->OnDeletion = {};
    list->OnEditValueChanged = {};
    list->OnExpanding = {};
    list->OnCollapsing = {};
    list->OnCanSelectNode = {};
    list->OnHotTrackNode = {};
    list->OnStartDrag = {};
    list->OnDragOver = {};
    list->OnDragDrop = {};
    list->OnEndDrag = {};
    list->OnMoveTo = {};
    list->OnDblClick = {};
    list->OnNodeChanged = {};
    list->OnSorting = {};
    list->OnAfterSorting = {};
    form->Free();
    form = nullptr;
    list = nullptr;
}

std::optional<Finding> TheRandomProgrammer::Play(const Config& config, const std::vector<Step>& steps, bool trace)
{
    trace_ = trace;
    Setup(config);
    std::optional<Finding> finding;
    for (std::size_t i = 0; i < steps.size() && !finding; ++i) {
        const Step& step = steps[i];
        if (trace_) {
            std::printf("  %zu. %s\n", i + 1, StepText(step).c_str());
            std::fflush(stdout);
        }
        try {
            predictedError_.clear();
            PlanEditor(step);
            try {
                Do(step);
            } catch (const Mismatch&) {
                throw;
            } catch (const Exception& e) {
                const std::string text = std::string(e.ClassName()) + ": " + e.Message();
                if (predictedError_.empty() || e.Message() != predictedError_)
                    Fail("exception", "unpredicted " + text);
                predictedError_.clear();
            } catch (const std::exception& e) {
                Fail("exception", std::string("unpredicted exception: ") + e.what());
            }
            if (Freed()) continue;
            if (!unasked_.empty()) Fail("events", std::exchange(unasked_, {}));
            if (!predictedError_.empty()) Fail("exception", "no \"" + predictedError_ + "\" raised");
            Check(step);
        } catch (const Mismatch& m) {
            finding = Finding{m.Kind(), "step " + std::to_string(i + 1) + " (" + StepText(step) + "): " + m.what(),
                              static_cast<int>(i + 1)};
        }
    }
    if (!finding) {
        try {
            // What was opened is closed, as a program would.
            const Step endUpdate{kEndUpdate, 0, 0, 0}, unFreeze{kUnFreeze, 0, 0, 0};
            while (updates_ > 0) {
                PlanEditor(endUpdate), Do(endUpdate);
                if (!Freed()) Check(endUpdate);
            }
            while (frozen_ > 0) {
                PlanEditor(unFreeze), Do(unFreeze);
                if (!Freed()) Check(unFreeze);
            }
        } catch (const Mismatch& m) {
            finding = Finding{m.Kind(), std::string("closing the brackets: ") + m.what()};
        } catch (const std::exception& e) {
            finding = Finding{"exception", std::string("closing the brackets: unpredicted ") + e.what()};
        }
    }
    Teardown();
    return finding;
}

namespace {

struct HandlerScope {
    explicit HandlerScope(bool& flag) : f(flag) { f = true; }
    ~HandlerScope() { f = false; }
    bool& f;
};

// Nodes a call deletes, added to those a call around it deletes.
struct GoingScope {
    GoingScope(std::vector<int>& going, const std::vector<int>& more) : list(going), size(going.size())
    {
        list.insert(list.end(), more.begin(), more.end());
    }
    ~GoingScope() { list.resize(size); }
    std::vector<int>& list;
    std::size_t size;
};

}  // namespace

// ---- the calls --------------------------------------------------------------------------------

TcxTreeListNode* TheRandomProgrammer::Create(int id, TcxTreeListNode* made, bool values)
{
    tiers_[id] = values ? 2 : 0;
    if (!values) {
        keys_[id].clear();
        valueless_.insert(id);
        return made;
    }
    keys_[id] = KeyOf(id);
    if (freed_) return made;
    made->AssignValues({Variant(keys_[id]), Variant("n" + std::to_string(id)), Variant(id)});
    if (freed_) return made;
    // With an editor open a record's change reaches the list as a change of
    // all records: it sorts every list at once, taking the sort a new node
    // posted, so in a list that does not lay out a later move stays put.
    if (list->Controller()->EditingController()->Edit()) FullSortMade();
    return made;
}

// Values for a node added without them. Outside an update the record's
// change sorts the node's siblings at once; inside one, as the update ends.
void TheRandomProgrammer::DoValues(const Step& s)
{
    for (auto at = valueless_.begin(); at != valueless_.end();) at = model_.Has(*at) ? std::next(at) : valueless_.erase(at);
    if (valueless_.empty()) return;
    const int id = *std::next(valueless_.begin(), static_cast<long>(static_cast<std::size_t>(s.a) % valueless_.size()));
    // A record being edited (ShowEdit starts the edit even when no editor
    // can show) takes the values into its edit buffer, which CancelEdit drops.
    if (id == model_.focus &&
        (list->Controller()->EditingController()->IsEditing() || list->IsNodeEdited() || list->IsNodeInserted()))
        return;
    Note("#" + std::to_string(id) + "->AssignValues()");
    valueless_.erase(id);
    Create(id, Real(id));
    if (updates_ > 0) valuesInUpdate_.insert(id);
    else valuesSorted_ = model_.At(id).parent;
}

void TheRandomProgrammer::DoAdd(const Step& s, std::optional<int> relativeGiven)
{
    if (model_.Count() >= kMaxNodes) return;
    RecordsRenumbered();
    recordsInUpdate_ = recordsInUpdate_ || updates_ > 0;
    const int relative = relativeGiven ? *relativeGiven : Pick(s.a, true);
    TcxTreeListNode* real = Real(relative);
    const int id = model_.nextId;
    void* data = DataOf(id);
    addedUnsorted_ = true;
    const int parentOfRelative = relative ? model_.At(relative).parent : 0;
    // Now and then a node comes without values, given later (if at all).
    const bool values = s.b % 3 != 1;
    switch (s.op) {
    case kAdd:
        Note("Add(#" + std::to_string(relative) + ")");
        model_.NewNode(parentOfRelative, 0, false);
        Create(id, list->Add(real, data), values);
        break;
    case kAddFirst:
        Note("AddFirst(#" + std::to_string(relative) + ")");
        model_.NewNode(parentOfRelative, 0, true);
        Create(id, list->AddFirst(real, data), values);
        break;
    case kAddChild:
        Note("AddChild(#" + std::to_string(relative) + ")");
        model_.NewNode(relative, 0, false);
        Create(id, list->AddChild(real, data), values);
        break;
    case kAddChildFirst:
        Note("AddChildFirst(#" + std::to_string(relative) + ")");
        model_.NewNode(relative, 0, true);
        Create(id, list->AddChildFirst(real, data), values);
        break;
    default:
        Note("Insert(#" + std::to_string(relative) + ")");
        model_.NewNode(parentOfRelative, relative, false);
        Create(id, list->Insert(real, data), values);
        break;
    }
}

void TheRandomProgrammer::Deleted(const std::vector<int>& gone)
{
    const bool focusGoes = std::find(gone.begin(), gone.end(), model_.focus) != gone.end();
    if (focusGoes) {
        model_.focus = 0;
        if (!config_.multi) model_.selection.clear();
    }
}

// The parents a deletion leaves without children. They collapse as their
// last child goes, before a handler inside the call may add one again.
std::vector<int> TheRandomProgrammer::EmptiedParents(const std::vector<int>& targets) const
{
    std::vector<int> emptied;
    for (int id : targets) {
        if (!model_.Has(id)) continue;
        const int parent = model_.At(id).parent;
        const std::vector<int>& kids = model_.At(parent).kids;
        const bool all = std::all_of(kids.begin(), kids.end(), [&](int kid) {
            return std::find(targets.begin(), targets.end(), kid) != targets.end();
        });
        if (parent && all) emptied.push_back(parent);
    }
    return emptied;
}

void TheRandomProgrammer::CloseEmptied(const std::vector<int>& emptied)
{
    for (int parent : emptied)
        if (model_.Has(parent)) model_.At(parent).open = false;
}

void TheRandomProgrammer::DoDelete(int id)
{
    Note("#" + std::to_string(id) + "->Delete()");
    TcxTreeListNode* node = Real(id);
    if (!node) Fail("tree", "node #" + std::to_string(id) + " is missing");
    if (model_.focus && !pending_) WaitAtFocus();
    // The model follows once the call is made: handlers act inside it.
    const std::vector<int> emptied = EmptiedParents({id});
    const GoingScope going(going_, {id});
    node->Delete();
    if (model_.Has(id)) Deleted(model_.Remove(id));
    CloseEmptied(emptied);
    queued_ = queued_ || updates_ > 0;
    recordsInUpdate_ = recordsInUpdate_ || updates_ > 0;
    FullSortMade();
}

void TheRandomProgrammer::DoDeleteChildren(int id)
{
    Note("#" + std::to_string(id) + "->DeleteChildren()");
    TcxTreeListNode* node = Real(id);
    const std::vector<int> kids = model_.At(id).kids;
    if (kids.empty()) return node->DeleteChildren();
    if (model_.focus && !pending_) WaitAtFocus();
    const bool open = model_.At(id).open;
    const GoingScope going(going_, kids);
    node->DeleteChildren();
    if (!model_.Has(id)) return;
    for (int kid : kids)
        if (model_.Has(kid)) Deleted(model_.Remove(kid));
    queued_ = queued_ || updates_ > 0;
    recordsInUpdate_ = recordsInUpdate_ || updates_ > 0;
    FullSortMade();
    // The children go as a whole: the node keeps what it was.
    model_.At(id).open = open;
}

void TheRandomProgrammer::DoMove(const Step& s)
{
    const int id = Pick(s.a);
    const int target = Pick(s.b);
    if (!id || !target) return;
    const auto mode = static_cast<TcxTreeListNodeAttachMode>(s.c % 5);
    Note("#" + std::to_string(id) + "->MoveTo(#" + std::to_string(target) + ", " + std::to_string(mode) + ")");
    TcxTreeListNode* node = Real(id);
    TcxTreeListNode* destination = Real(target);
    // The model first: a handler acts inside the call.
    ModelMove(id, target, mode);
    node->MoveTo(destination, mode);
}

void TheRandomProgrammer::ModelMove(int id, int target, TcxTreeListNodeAttachMode mode)
{
    int dest = target;
    if (dest == id) return;
    if (mode == tlamAdd || mode == tlamAddFirst) dest = model_.At(dest).parent;
    if (dest != 0 && (dest == id || model_.Below(dest, id))) return;
    if (dest == model_.At(id).parent && mode == tlamAddChild) return;
    if (mode == tlamInsert && dest == 0) return;
    model_.Unlink(id);
    if (mode == tlamInsert) model_.Link(id, model_.At(dest).parent, dest, false);
    else model_.Link(id, dest, 0, mode == tlamAddFirst || mode == tlamAddChildFirst);
}

void TheRandomProgrammer::FocusChangedTo(int id, bool takesSelection)
{
    if (id == model_.focus) return;
    expected_.emplace_back(model_.focus, id);
    model_.focus = id;
    // A focus the program moves takes the selection with it; inside an
    // update, when the update ends (BracketClosed).
    if (updates_ > 0 || !takesSelection) return;
    model_.selection.clear();
    if (id) model_.selection.insert(id);
}

// Deletions inside an update are carried out when a node is created or the
// list unfrozen: the focus then keeps its node as at a deletion.
void TheRandomProgrammer::RecordsRenumbered()
{
    if (!std::exchange(queued_, false) || !model_.focus || pending_) return;
    WaitAtFocus();
}

// A change of the records outside an update (deletions, the end of one, a
// new sort order) sorts the whole list at once, taking the sort that nodes
// added post for its next layout: in a list that does not lay out (frozen,
// without a window) a move after it stays where it was put.
void TheRandomProgrammer::FullSortMade()
{
    if (updates_ == 0 && !queued_ && !Live()) addedUnsorted_ = false;
}

// A focus the program sets while deletions wait is the one they settle on;
// should its node go too, the node then at its position.
void TheRandomProgrammer::ProgramFocus(int id)
{
    if (!pending_) return;
    pendingNone_ = id == 0;
    pendingNoneExpected_ = id == 0 && model_.focus != 0;
    pendingSorted_ = false;
    if (id) pendingIndex_ = RowNow(id);
}

// A node's row as the list has it now: inside a deletion call the model
// still holds every node going, but the list unlinks each once its
// deletion is told and done; the one told now, and those above it, stand.
// The rows as the list shows them: sorted when a sort ran in this call
// (a handler deleting as an update's end settled the focus), though the
// model takes their order only at the check. Only the lists a sort
// reordered stand sorted: a record posted sorts its node's siblings alone,
// and a node added to a list that does not lay out waits for its sort. A
// sort by a column a header click chose is not modelled: its siblings
// stand as the list keeps them.
Model TheRandomProgrammer::Shown(bool sorted) const
{
    Model shown = model_;
    if (!sorted) return shown;
    const std::map<int, std::vector<int>> listed = sortKnown_ ? std::map<int, std::vector<int>>{} : SiblingLists();
    for (auto& [parent, node] : shown.nodes) {
        if (sortKnown_) {
            if (listsSorted_.count(parent ? parent : -1)) SortedOrder(node.kids);
            continue;
        }
        const auto at = listed.find(parent ? parent : -1);
        if (at != listed.end()) TakeListedOrder(node.kids, at->second);
    }
    return shown;
}

// The kids the list holds too take its order, in the places they hold
// among the others (those a deletion under way already unlinked).
void TheRandomProgrammer::TakeListedOrder(std::vector<int>& kids, const std::vector<int>& listed)
{
    std::vector<int> order;
    for (int id : listed)
        if (std::find(kids.begin(), kids.end(), id) != kids.end()) order.push_back(id);
    auto next = order.begin();
    for (int& kid : kids)
        if (std::find(order.begin(), order.end(), kid) != order.end()) kid = *next++;
}

// A deletion of the focused node waits to pass the focus to the row at its
// place.
void TheRandomProgrammer::WaitAtFocus()
{
    pending_ = true;
    pendingNone_ = false;
    pendingFrom_ = model_.focus;
    pendingAfterUpdate_ = inHandler_ && updates_ == 0 && bracketOpen_;
    pendingSorted_ = SortedSinceCheck();
    Model shown = Shown(pendingSorted_);
    // A handler deleting as the focus of a deletion settles: the nodes that
    // deletion removes have left the rows already.
    if (inHandler_)
        for (int id : going_)
            if (shown.Has(id) && id != model_.focus) shown.Remove(id);
    pendingIndex_ = shown.VisibleIndex(shown.NearestVisible(model_.focus));
}

int TheRandomProgrammer::RowNow(int id) const
{
    Model now = model_;
    for (int gone : told_)
        if (now.Has(gone) && gone != telling_ && !(telling_ && now.Below(telling_, gone))) now.Remove(gone);
    return now.VisibleIndex(now.NearestVisible(id));
}

void TheRandomProgrammer::DoFocus(int id)
{
    Note("SetFocusedNode(#" + std::to_string(id) + ")");
    // The model first: a handler acts inside the call.
    TcxTreeListNode* node = Real(id);
    if (!id || model_.Visible(id)) {
        ProgramFocus(id);
        FocusChangedTo(id);
    }
    list->SetFocusedNode(node);
}

// The node last added (its record the newest): the one a program filling
// its list focuses.
int TheRandomProgrammer::Newest() const
{
    return model_.nodes.size() > 1 ? model_.nodes.rbegin()->first : 0;
}

// MakeVisible first, as a program does for a node under closed rows: not
// while a handler that acts on rows opening is armed.
bool TheRandomProgrammer::ShowsNewest(const Step& s) const
{
    return s.b % 4 >= 2 && armed_ != kExpansionDeletes && armed_ != kExpansionDeletesNext &&
           armed_ != kExpandingShutsOthers;
}

// The newest node focused by the FocusedNode setter or its own Focused,
// made visible before or not.
void TheRandomProgrammer::DoFocusNewest(const Step& s)
{
    const int id = Newest();
    if (!id) return;
    TcxTreeListNode* node = Real(id);
    if (ShowsNewest(s) && !model_.Visible(id)) {
        Note("#" + std::to_string(id) + "->MakeVisible()");
        for (int p = model_.At(id).parent; p != 0; p = model_.At(p).parent) model_.SetOpen(p, true, false);
        node->MakeVisible();
        if (freed_) return;
    }
    if (!model_.Visible(id)) return;
    if (s.b % 2 == 0) return DoFocus(id);
    Note("#" + std::to_string(id) + "->SetFocused(true)");
    ProgramFocus(id);
    FocusChangedTo(id);
    node->SetFocused(true);
}

// Inside an update, a node with children shown above the focused node goes,
// then the focused node: the focus passes to the row at its place as the
// rows were before either went.
void TheRandomProgrammer::DoDeleteAboveFocus(const Step& s)
{
    const int focus = model_.focus;
    if (!focus || !model_.Visible(focus) || frozen_ > 0) return;
    std::vector<int> above;
    for (int id : model_.VisibleOrder()) {
        if (id == focus) break;
        if (!model_.At(id).kids.empty() && !model_.Below(focus, id)) above.push_back(id);
    }
    if (above.empty()) return;
    const int parent = above[static_cast<std::size_t>(s.a) % above.size()];
    const bool ownBracket = updates_ == 0;
    if (ownBracket) Do(Step{kBeginUpdate, 0, 0, 0});
    if (!model_.Expanded(parent) && s.b % 2 == 0 && model_.Visible(parent)) {
        Note("#" + std::to_string(parent) + "->Expand(false)");
        model_.SetOpen(parent, true, false);
        Real(parent)->Expand(false);
    }
    if (!freed_ && model_.Has(parent)) DoDelete(parent);
    if (!freed_ && model_.Has(focus) && model_.focus == focus) DoDelete(focus);
    if (!freed_ && ownBracket) Do(Step{kEndUpdate, 0, 0, 0});
}

void TheRandomProgrammer::DoDeleteSelection()
{
    Note("DeleteSelection()");
    std::vector<int> targets(model_.selection.begin(), model_.selection.end());
    if (!config_.multi) targets.clear();
    if (model_.focus && std::find(targets.begin(), targets.end(), model_.focus) == targets.end())
        targets.push_back(model_.focus);
    if (model_.focus && !targets.empty() && !pending_) WaitAtFocus();
    const std::vector<int> emptied = EmptiedParents(targets);
    const GoingScope going(going_, targets);
    list->DeleteSelection();
    for (int id : targets)
        if (model_.Has(id)) Deleted(model_.Remove(id));
    CloseEmptied(emptied);
    queued_ = queued_ || (updates_ > 0 && !targets.empty());
    recordsInUpdate_ = recordsInUpdate_ || (updates_ > 0 && !targets.empty());
    if (!targets.empty()) FullSortMade();
}

// Every node goes, each told (OnDeletion); a row a deletion's handler adds
// meanwhile goes with them. The focus goes to none, told as a change unless
// it was none already; a row the focus handler adds then stays.
void TheRandomProgrammer::DoClear()
{
    Note("Clear()");
    const std::vector<int> tops = model_.At(0).kids;
    if (model_.focus && !tops.empty() && !pending_) WaitAtFocus();
    const GoingScope going(going_, tops);
    clearing_ = true;
    clearToldAt_ = 0;
    list->Clear();
    clearing_ = false;
    if (freed_) return;
    for (const std::vector<int> left = model_.At(0).kids; int id : left)
        if (model_.Has(id) && (!clearToldAt_ || id < clearToldAt_)) Deleted(model_.Remove(id));
    model_.selection.clear();
    queued_ = queued_ || (updates_ > 0 && !tops.empty());
    recordsInUpdate_ = recordsInUpdate_ || (updates_ > 0 && !tops.empty());
    if (!tops.empty()) FullSortMade();
}

void TheRandomProgrammer::Do(const Step& s)
{
    switch (s.op) {
    case kAdd:
    case kAddFirst:
    case kAddChild:
    case kAddChildFirst:
    case kInsert: return DoAdd(s);
    case kDelete:
        if (int id = Pick(s.a)) DoDelete(id);
        return;
    case kDeleteChildren:
        if (int id = Pick(s.a)) DoDeleteChildren(id);
        return;
    case kMove: return DoMove(s);
    case kExpand:
    case kCollapse: {
        const int id = s.op == kExpand ? ExpandTarget(s.a) : Pick(s.a);
        if (!id) return;
        const bool expand = s.op == kExpand;
        const bool recurse = s.b % 3 == 0;
        Note("#" + std::to_string(id) + (expand ? "->Expand(" : "->Collapse(") + (recurse ? "true)" : "false)"));
        model_.SetOpen(id, expand, recurse);
        expandTarget_ = id;
        if (expand) Real(id)->Expand(recurse);
        else Real(id)->Collapse(recurse);
        expandTarget_ = 0;
        return;
    }
    case kFocus: {
        HandlerScope focusing(inFocusCall_);
        return DoFocus(Pick(s.a, true));
    }
    case kRefocus:
        // A program focusing the node focused already, having hidden the
        // editor or not: the editor AlwaysShowEditor keeps on it shows again.
        if (s.b % 2) {
            Note("HideEdit()");
            list->HideEdit();
            if (freed_) return;
        }
        if (model_.focus) DoFocus(model_.focus);
        return;
    case kFocusNone: {
        HandlerScope focusing(inFocusCall_);
        return DoFocus(0);
    }
    case kUnfocus: {
        const int id = Pick(s.a);
        if (!id) return;
        Note("#" + std::to_string(id) + "->SetFocused(false)");
        TcxTreeListNode* node = Real(id);
        if (id == model_.focus) {
            ProgramFocus(0);
            FocusChangedTo(0);
        }
        node->SetFocused(false);
        return;
    }
    case kSelect:
    case kDeselect:
    case kSubselect: {
        HandlerScope selecting(inSelectionCall_);
        const int id = Pick(s.a);
        if (!id) return;
        TcxTreeListNode* node = Real(id);
        if (s.op == kSubselect) {
            Note("Subselect(#" + std::to_string(id) + ")");
            if (!config_.multi) predictedError_ = "Multi select required";
            else model_.selection.insert(id);
            list->Subselect(node);
        } else if (s.op == kSelect) {
            Note("#" + std::to_string(id) + "->SetSelected(true)");
            if (config_.multi) model_.selection.insert(id);
            HandlerScope asking(settingSelected_);
            node->SetSelected(true);
        } else {
            Note("Deselect(#" + std::to_string(id) + ")");
            if (config_.multi) model_.selection.erase(id);
            list->Deselect(node);
        }
        return;
    }
    case kClearSelection: {
        HandlerScope selecting(inSelectionCall_);
        Note("ClearSelection()");
        if (config_.multi) model_.selection.clear();
        list->ClearSelection();
        return;
    }
    case kSelectAll: {
        HandlerScope selecting(inSelectionCall_);
        Note("SelectAll()");
        if (config_.multi) {
            const std::vector<int> all = model_.PreOrder();
            model_.selection = std::set<int>(all.begin(), all.end());
        }
        list->SelectAll();
        return;
    }
    case kDeleteSelection: return DoDeleteSelection();
    case kClear: return DoClear();
    case kFreeze:
        Note("Freeze()");
        ++frozen_;
        list->Freeze();
        return;
    case kUnFreeze:
        if (frozen_ == 0) return;
        Note("UnFreeze()");
        if (--frozen_ == 0) RecordsRenumbered();
        list->UnFreeze();
        return;
    case kBeginUpdate:
        Note("BeginUpdate()");
        if (updates_++ == 0 && !bracketOpen_) {
            bracketOpen_ = true;
            bracketStartFocus_ = bracketOriginalFocus_ = model_.focus;
            bracketChanges_ = 0;
        }
        list->BeginUpdate();
        return;
    case kEndUpdate:
        if (updates_ == 0) return;
        Note("EndUpdate()");
        if (--updates_ == 0) queued_ = false;
        list->EndUpdate();
        FullSortMade();
        return;
    case kSort: {
        const TcxDataSortOrder order = s.a % 3 == 0 ? soNone : s.a % 3 == 1 ? soAscending : soDescending;
        Note("Column(0)->SetSortOrder(" + std::to_string(order) + ")");
        // After a header click the list's own order is the one changed from.
        TcxDataSortOrder previous = sortKnown_ ? sortOrder_ : Column(0)->SortOrder();
        // The same order again: the program sorts anew, switching it off first.
        if (order != soNone && order == previous && s.b % 2 == 0) {
            Column(0)->SetSortOrder(soNone);
            previous = soNone;
            if (freed_) return;
        }
        Column(0)->SetSortOrder(order);
        if (freed_) return;
        // Switching sorting off leaves the order the list chose: taken once more.
        sorted_ = true;
        unsortAfterCheck_ = !AnySorted();
        // A header click may have sorted by another column: what it left is taken.
        if (order != soNone && Column(1)->SortOrder() == soNone && Column(2)->SortOrder() == soNone) sortKnown_ = true;
        sortOrder_ = order;
        // The list sorts at once, unless records of deleted nodes still wait.
        // A frozen list sorts once it thaws.
        if (order != soNone && order != previous && sortKnown_ && !queued_ && frozen_ == 0) sortPoint_ = true;
        // Inside an update too the new order sorts the whole list at once,
        // unless deleted records wait, taking the sort added nodes posted: a
        // node moved after it stays where it was put when the update ends.
        if (order != previous && updates_ > 0 && !queued_) addedUnsorted_ = false;
        if (order != previous) FullSortMade();
        // A sort made at once shows the focused row where it went: the
        // program sorted, the user did not scroll away from it.
        if (order != soNone && order != previous && !queued_ && frozen_ == 0 && updates_ == 0 && shown_)
            FocusedRowInView("the sort");
        return;
    }
    case kShow:
        // Gaining the input focus may focus a node the user sees: taken as input.
        if (shown_ || updates_ > 0) return;
        Note("show the list");
        shown_ = true;
        focusBeforeInput_ = model_.focus;
        predictedFocus_.reset();
        list->SetParent(form);
        form->Show();
        if (!freed_ && list->CanFocus()) list->SetFocus();
        Pump();
        return freed_ ? void() : Adopt();
    case kAlwaysShowEditor:
        Note(std::string("AlwaysShowEditor := ") + (s.a % 2 ? "true" : "false"));
        alwaysShowEditor_ = s.a % 2 != 0;
        list->OptionsBehavior()->SetAlwaysShowEditor(alwaysShowEditor_);
        return;
    case kImmediateEditor:
        Note(std::string("ImmediateEditor := ") + (s.a % 2 ? "true" : "false"));
        immediateEditor_ = s.a % 2 != 0;
        list->OptionsBehavior()->SetImmediateEditor(immediateEditor_);
        return;
    case kShowEdit:
        Note("ShowEdit()");
        list->SetFocusedColumn(Column(s.a % 3));
        if (!freed_) list->ShowEdit();
        return;
    case kHideEdit:
        Note("HideEdit()");
        list->HideEdit();
        return;
    case kCancelEdit:
        Note("CancelEdit()");
        list->CancelEdit();
        return;
    case kWait:
        Note("wait " + std::to_string(s.a % 700) + " ms");
        Advance(static_cast<std::uint64_t>(s.a % 700));
        return;
    case kHandler:
        armed_ = s.a % kHandlerKinds;
        Note(std::string("arm: ") + kHandlerNames[armed_]);
        return;
    case kDragHandler:
        armed_ = s.a < kLaterDragHandlers ? kMoveToAdds + s.a % kFirstDragHandlerKinds
                                          : kDragOverFrees + (s.a - kLaterDragHandlers) % kLaterDragHandlerKinds;
        Note(std::string("arm: ") + kHandlerNames[armed_]);
        return;
    case kDrag: return DoDrag(s);
    case kDragWith: return DoDragWith(s);
    case kHotHandler:
        if (!config_.hot) return;
        armed_ = kHandlerKinds + s.a % kHotHandlerKinds;
        Note(std::string("arm: ") + kHandlerNames[armed_]);
        return;
    case kDeleteAboveFocus: return DoDeleteAboveFocus(s);
    case kValues: return DoValues(s);
    case kFocusNewest: {
        HandlerScope focusing(inFocusCall_);
        return DoFocusNewest(s);
    }
    default: return Input(s);
    }
}

// ---- dragging rows ----------------------------------------------------------------------------

namespace {

enum DropKind { kOnCells, kOnIndent, kOnItself, kOutside, kEscape, kDropKinds };
const char* const kDropNames[kDropKinds] = {"on a row's cells", "on a row's indent", "on itself", "outside the list",
                                            "cancelled with Escape"};

}  // namespace

// A row dragged by mouse in the automatic drag mode, which the program turns
// on for the drag alone (the model's clicks stay plain clicks). The program
// focuses the row, which takes the selection; the user presses on its
// cells, moves past the threshold, and releases on another row's cells or
// indent, on the row itself or outside the list, or presses Escape.
void TheRandomProgrammer::DoDrag(const Step& s)
{
    if (!shown_ || updates_ > 0 || frozen_ > 0) return;
    const std::vector<int> inView = RowsInView();
    if (inView.empty()) return;
    const int source = inView[static_cast<std::size_t>(s.a) % inView.size()];
    const int kind = s.b % kDropKinds;
    focusBeforeInput_ = model_.focus;
    if (source != model_.focus) DoFocus(source);
    if (freed_) return;
    // A row a handler of the focus move added is sorted in before the press.
    JudgeAddedSorted("a row added as the focus moved to the row dragged");
    // The focus scrolls its row into view, and its handlers may delete
    // rows: the target is one of the rows in view once the focus is set.
    const std::vector<int> targets = RowsInView();
    const int target = targets.empty() ? source : targets[static_cast<std::size_t>(s.c) % targets.size()];
    HandlerScope input(inInput_);
    // Judged in full where nothing but the drag acts on a selection of the
    // row alone: the drop is the move a program makes, the focus and the
    // selection end on the row dragged.
    const bool predicted = armed_ < 0 && !handlerActed_ && !AnySorted() && model_.focus == source &&
                           model_.selection == std::set<int>{source} && kind != kOnIndent;
    list->SetDragMode(dmAutomatic);
    const bool dragging = Drag(s, source, target, kind);
    if (freed_) return;
    list->SetDragMode(dmManual);
    if (dragging && predicted && armed_ < 0 && !handlerActed_) {
        PredictDrop(source, target, kind);
        clickAsCall_ = true;
        editorRule_ = EditorRule::kUnknown;
        return;
    }
    // Elsewhere only what any drop keeps: one row per node, none brought
    // back, the focus on a live row and every change of it told.
    Adopt();
}

// The rows the list shows, partly or whole, in the model's order.
void TheRandomProgrammer::FocusedRowInView(const std::string& what)
{
    TcxTreeListNode* focused = list->FocusedNode();
    if (!focused || !focused->IsVisible()) return;
    const std::vector<int> rows = RowsInView();
    const int id = IdOf(focused);
    if (std::find(rows.begin(), rows.end(), id) == rows.end())
        Fail("view", what + " left the focused row #" + std::to_string(id) + " out of view");
}

std::vector<int> TheRandomProgrammer::RowsInView() const
{
    std::vector<int> inView;
    for (int id : model_.VisibleOrder()) {
        TcxTreeListNode* node = Real(id);
        const RECT r = node ? node->DisplayRect(false) : RECT{};
        if (!IsRectEmpty(&r)) inView.push_back(id);
    }
    return inView;
}

// Outside any bracket a list that lays out sorts a row added in at once (the
// add's own layout runs the sort it posted), and a drop that follows in the
// same call moves rows after that sort, where they stay: the sort is judged
// now, not when the drag's step ends.
void TheRandomProgrammer::JudgeAddedSorted(const std::string& added)
{
    if (!addedUnsorted_ || !Live() || queued_ || !sortKnown_ || sortOrder_ == soNone) return;
    addedUnsorted_ = false;
    std::map<TcxTreeListNode*, TcxTreeListNode*> lastOf;
    for (TcxTreeListNode* node = list->TopNode(); node && sortFault_.empty(); node = node->GetNext()) {
        if (node->IsDeleting()) continue;
        TcxTreeListNode* previous = std::exchange(lastOf[node->Parent()], node);
        if (previous && CompareRows(previous, node) > 0)
            sortFault_ = added + " left #" + std::to_string(IdOf(previous)) + " before #" + std::to_string(IdOf(node)) +
                         " unsorted";
    }
}

// Answers whether the list was dragging by the release.
bool TheRandomProgrammer::Drag(const Step& s, int source, int target, int kind)
{
    TcxTreeListNode* node = Real(source);
    if (!node) return false;
    const RECT from = node->DisplayRect(false);
    const POINT press{(from.left + from.right) / 2, (from.top + from.bottom) / 2};
    Note(std::string("drag #") + std::to_string(source) + " " + kDropNames[kind] +
         (kind == kOnCells || kind == kOnIndent ? " #" + std::to_string(target) : ""));
    Advance(1000);
    presses_.clear();
    dragged_ = source;
    // The press may pair with the next click's into a double click: the
    // platform pairs presses, wherever the button was released between them.
    MaybeDoublePress(list->ClientToScreen(press), false);
    Screen().MoveMouse(list->ClientToScreen(press));
    Screen().ButtonDown(list->ClientToScreen(press));
    Screen().MoveMouse(list->ClientToScreen(POINT{press.x, press.y + 10}));
    Screen().MoveMouse(list->ClientToScreen(POINT{press.x + 10, press.y + 12}));
    Pump();
    if (freed_) return false;
    POINT to{press.x + 15, press.y};
    // A handler of the press may have deleted the target: the row is then
    // released on itself, which the handler's acting leaves unpredicted.
    TcxTreeListNode* over = model_.Has(target) ? Real(target) : nullptr;
    if ((kind == kOnCells || kind == kOnIndent) && over) {
        // A row cut off by the list's edge is pointed at in its part shown:
        // the middle of the whole row may lie past the edge, outside the list.
        const RECT r = over->DisplayRect(false);
        const RECT cells = list->TreeListViewInfo()->CellsRect;
        const int middle = (std::max(r.top, cells.top) + std::min(r.bottom, cells.bottom)) / 2;
        to = kind == kOnCells ? POINT{(r.left + r.right) / 2 + s.c % 7, middle}
                              : POINT{r.left + 7 + model_.Level(target) * 15, middle};
    } else if (kind == kOutside) {
        to = POINT{list->GetClientBounds().right + 40, press.y};
    }
    Screen().MoveMouse(list->ClientToScreen(to));
    Pump();
    if (freed_) return false;
    const bool dragging = list->Dragging();
    if (kind == kEscape) {
        Screen().PressKey(VK_ESCAPE);
        Pump();
        if (freed_) return false;
    }
    Screen().ButtonUp(list->ClientToScreen(to));
    Pump();
    dragged_ = 0;
    return dragging;
}

// A drop on another row's cells moves the row dragged in as its last child
// (the program's MoveTo with tlamAddChild) and shows it there; anywhere
// else, or cancelled, nothing moves. The focus and the selection stay on it.
void TheRandomProgrammer::PredictDrop(int source, int target, int kind)
{
    if (kind == kOnCells && target != source) {
        const int parentBefore = model_.At(source).parent;
        ModelMove(source, target, tlamAddChild);
        if (model_.At(source).parent != parentBefore)
            for (int p = target; p != 0; p = model_.At(p).parent) model_.At(p).open = true;
    }
    if (model_.focus != source) FocusChangedTo(source);
    model_.selection = std::set<int>{source};
}

// ---- drags with the drag options ---------------------------------------------------------------

namespace {

// The drag options as every other drag of the programmer expects them.
void ResetDragOptions(TcxTreeList* list)
{
    TcxTreeListOptionsBehavior* behavior = list->OptionsBehavior();
    behavior->SetDragFocusing(false);
    behavior->SetAutoDragCopy(false);
    behavior->SetDragExpand(true);
    behavior->SetDragCollapse(true);
    behavior->SetWaitForExpandNodeTime(500);
}

DragPlan PlanOf(const Step& s)
{
    std::mt19937 r(static_cast<unsigned>(s.a) * 1000003u + static_cast<unsigned>(s.b) * 1009u +
                   static_cast<unsigned>(s.c));
    DragPlan plan;
    plan.drop = static_cast<DragWithDrop>(s.b % kWithDrops);
    plan.focusing = r() % 2;
    plan.autoCopy = r() % 2;
    plan.ctrl = r() % 2;
    plan.expand = r() % 4 != 0;
    plan.collapse = r() % 4 != 0;
    plan.wait = r() % 3 == 0 ? 200 : 500;
    // Just short of the wait, the wait, or long past it (the node toggles once).
    const int rests[] = {plan.wait - 1, plan.wait, 2 * plan.wait + 50};
    plan.rest = rests[r() % 3];
    plan.hoverPick = r() % 4 == 0 ? -1 : static_cast<int>(r() % 1000);
    const int extras = static_cast<int>(r() % 3);
    for (int i = 0; i < extras; ++i) plan.extras.push_back(static_cast<int>(r() % 1000));
    plan.targetPick = s.c;
    return plan;
}

}  // namespace

// The rows in view whose middle lies clear of the strips along the top and
// bottom edges, where a drag resting would scroll the rows under it.
std::vector<int> TheRandomProgrammer::SafeRowsInView() const
{
    const RECT cells = list->TreeListViewInfo()->CellsRect;
    std::vector<int> rows;
    for (int id : RowsInView()) {
        const RECT r = Real(id)->DisplayRect(false);
        const int middle = (r.top + r.bottom) / 2;
        if (middle >= cells.top + 12 && middle < cells.bottom - 12) rows.push_back(id);
    }
    return rows;
}

// A drag under the list's drag options: the program sets them and, in a
// multi-select list, selects rows besides the focused one; the user drags
// the focused row, rests on a row's expand button for a while, and drops on
// a row's cells or indent or outside the list, holding Ctrl or not. The
// model predicts which rows open or close, which move or are copied where,
// and the focus all along.
void TheRandomProgrammer::DoDragWith(const Step& s)
{
    if (!shown_ || updates_ > 0 || frozen_ > 0) return;
    const std::vector<int> inView = SafeRowsInView();
    if (inView.empty()) return;
    DragPlan plan = PlanOf(s);
    plan.source = inView[static_cast<std::size_t>(s.a) % inView.size()];
    focusBeforeInput_ = model_.focus;
    if (plan.source != model_.focus) DoFocus(plan.source);
    if (freed_) return;
    JudgeAddedSorted("a row added as the focus moved to the row dragged");
    // Judged where no handler acts.
    const bool predicted = !handlerActed_ && model_.focus == plan.source;
    // In a multi-select list the row dragged is selected (or no drag
    // starts), and now and then rows besides it, shown or not.
    if (predicted && config_.multi) {
        std::vector<int> picks{plan.source};
        const std::vector<int> ids = model_.PreOrder();
        for (int pick : plan.extras) picks.push_back(ids[static_cast<std::size_t>(pick) % ids.size()]);
        for (int id : picks) {
            // A handler of an earlier pick may have deleted this one.
            if (!model_.Has(id) || model_.selection.count(id)) continue;
            Note("#" + std::to_string(id) + "->SetSelected(true)");
            model_.selection.insert(id);
            Real(id)->SetSelected(true);
            // A handler freed the list (or its form) as the selection changed.
            if (freed_) return;
        }
    }
    TcxTreeListOptionsBehavior* behavior = list->OptionsBehavior();
    Note(std::string("DragFocusing := ") + (plan.focusing ? "true" : "false") + ", AutoDragCopy := " +
         (plan.autoCopy ? "true" : "false") + ", DragExpand := " + (plan.expand ? "true" : "false") +
         ", DragCollapse := " + (plan.collapse ? "true" : "false") + ", WaitForExpandNodeTime := " +
         std::to_string(plan.wait));
    behavior->SetDragFocusing(plan.focusing);
    behavior->SetAutoDragCopy(plan.autoCopy);
    behavior->SetDragExpand(plan.expand);
    behavior->SetDragCollapse(plan.collapse);
    behavior->SetWaitForExpandNodeTime(plan.wait);
    HandlerScope input(inInput_);
    list->SetDragMode(dmAutomatic);
    DragLog log;
    for (int i = 0; i < list->SelectionCount(); ++i) log.order.push_back(IdOf(list->Selections(i)));
    const bool dragging = DragWith(plan, log);
    if (freed_) return;
    list->SetDragMode(dmManual);
    ResetDragOptions(list);
    if (dragging && predicted && !handlerActed_) {
        PredictDragWith(plan, log);
        clickAsCall_ = true;
        editorRule_ = EditorRule::kUnknown;
        copying_ = false;
        return;
    }
    Adopt();
    copying_ = false;
}

// Answers whether the list was dragging once the drag was under way. What
// the drag does to the focus and the expansion, the model follows on the way.
bool TheRandomProgrammer::DragWith(const DragPlan& plan, DragLog& log)
{
    TcxTreeListNode* node = Real(plan.source);
    if (!node) return false;
    const RECT from = node->DisplayRect(false);
    const POINT press{(from.left + from.right) / 2, (from.top + from.bottom) / 2};
    Advance(1000);
    presses_.clear();
    dragged_ = plan.source;
    MaybeDoublePress(list->ClientToScreen(press), false);
    Screen().MoveMouse(list->ClientToScreen(press));
    Screen().ButtonDown(list->ClientToScreen(press));
    // Past the threshold along the row: the drag starts over the row itself.
    Screen().MoveMouse(list->ClientToScreen(POINT{press.x + 8, press.y}));
    Screen().MoveMouse(list->ClientToScreen(POINT{press.x + 14, press.y + 1}));
    Pump();
    if (freed_) return false;
    log.dragging = list->Dragging();
    if (log.dragging && plan.hoverPick >= 0) Hover(plan, log);
    if (freed_) return false;
    // The drop's target is one of the rows in view once the rest is over.
    const std::vector<int> targets = SafeRowsInView();
    POINT to{list->GetClientBounds().right + 40, press.y};
    if (plan.drop != kWithOutside && !targets.empty()) {
        log.target = targets[static_cast<std::size_t>(plan.targetPick) % targets.size()];
        const RECT r = Real(log.target)->DisplayRect(false);
        to = plan.drop == kWithOnCells ? POINT{(r.left + r.right) / 2 + plan.targetPick % 7, (r.top + r.bottom) / 2}
                                       : POINT{r.left + 7 + model_.Level(log.target) * 15, (r.top + r.bottom) / 2};
    }
    const std::string where = plan.drop == kWithOnCells ? " on the cells of #" : " on the indent of #";
    Note("drag #" + std::to_string(plan.source) +
         (log.target ? where + std::to_string(log.target) : std::string(" outside the list")));
    Screen().MoveMouse(list->ClientToScreen(to));
    Pump();
    if (freed_) return false;
    if (log.dragging && plan.focusing && log.target && log.target != model_.focus) FocusChangedTo(log.target, false);
    // Ctrl is held unless the copies would pass the model's bound.
    log.ctrl = plan.ctrl;
    if (log.ctrl && plan.autoCopy && log.target) {
        int count = 0;
        bool valueless = false;
        for (int id : DroppedRows(plan, log))
            for (int kid : Subtree(id)) ++count, valueless = valueless || valueless_.count(kid);
        // In a sorted list a copy's written Null would stand for its
        // original's never written value in the keys a sort takes.
        log.ctrl = model_.Count() + count <= kMaxNodes && !(valueless && AnySorted());
    }
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) log.records.insert(node->RecordIndex());
    dropRecords_ = log.records;
    copying_ = log.ctrl && plan.autoCopy;
    if (log.ctrl) {
        Note("hold Ctrl");
        Screen().KeyDown(VK_CONTROL);
        Pump();
        if (freed_) return false;
    }
    Screen().ButtonUp(list->ClientToScreen(to));
    Pump();
    if (log.ctrl) {
        Screen().KeyUp(VK_CONTROL);
        Pump();
    }
    dragged_ = 0;
    return log.dragging && !freed_;
}

// Resting on the expand button of a row with children, shown clear of the
// edges, that holds no row selected (a collapse would hide it): after the
// wait DragExpand opens it, DragCollapse closes it, once.
void TheRandomProgrammer::Hover(const DragPlan& plan, DragLog& log)
{
    std::vector<int> rows;
    for (int id : SafeRowsInView()) {
        if (model_.At(id).kids.empty()) continue;
        const bool holds = std::any_of(model_.selection.begin(), model_.selection.end(), [&](int sel) {
            return model_.Has(sel) && model_.Below(sel, id);
        });
        if (!holds && !model_.Below(plan.source, id)) rows.push_back(id);
    }
    if (rows.empty()) return;
    log.hovered = rows[static_cast<std::size_t>(plan.hoverPick) % rows.size()];
    const RECT r = Real(log.hovered)->DisplayRect(false);
    const POINT button{r.left + 7 + model_.Level(log.hovered) * 15, (r.top + r.bottom) / 2};
    Note("rest " + std::to_string(plan.rest) + " ms on the button of #" + std::to_string(log.hovered));
    Screen().MoveMouse(list->ClientToScreen(button));
    Pump();
    for (int left = plan.rest; left > 0 && !freed_; left -= 100)
        Advance(static_cast<std::uint64_t>(std::min(left, 100)));
    // A handler of the expansion acted: the drag is judged on what any drop keeps.
    if (freed_ || handlerActed_ || !model_.Has(log.hovered)) return;
    if (plan.focusing && log.hovered != model_.focus) FocusChangedTo(log.hovered, false);
    const bool open = model_.Expanded(log.hovered);
    if (plan.rest >= plan.wait && (open ? plan.collapse : plan.expand)) model_.At(log.hovered).open = !open;
}

// A node and every node below it.
std::vector<int> TheRandomProgrammer::Subtree(int id) const
{
    std::vector<int> out{id};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int kid : model_.At(out[i]).kids) out.push_back(kid);
    return out;
}

// The rows a drop takes: the selection as the drag began (the row dragged
// with it), not the rows DragFocusing focused on the way; those that cannot
// go where they are dropped (onto or below themselves) stay.
std::vector<int> TheRandomProgrammer::DroppedRows(const DragPlan& plan, const DragLog& log) const
{
    std::vector<int> rows = config_.multi ? log.order : std::vector<int>{};
    if (std::find(rows.begin(), rows.end(), plan.source) == rows.end()) rows.push_back(plan.source);
    const bool copy = log.ctrl && plan.autoCopy;
    // A copy dropped on a row's indent goes to the end of that row's parent.
    // A handler (DragFocusing's focus move) may have deleted the target: the
    // drop then lands on whatever row took its place, so every row dragged
    // counts, a bound on the copies rather than a prediction.
    const int target = model_.Has(log.target) ? log.target : 0;
    const int attach = copy && target && plan.drop == kWithOnIndent ? model_.At(target).parent : target;
    std::erase_if(rows, [&](int id) { return !model_.Has(id) || id == attach || (attach && model_.Below(attach, id)); });
    return rows;
}

// A drop on a row's cells makes the rows dropped its last children, on its
// indent puts them before it, each in turn from the last to the first; with
// Ctrl and AutoDragCopy copies of them go there instead (on an indent, to
// the end of that row's parent), the rows staying where they were. The row
// focused as the drag began is shown and takes the focus again, alone
// selected. Outside the list nothing moves; unless Ctrl is held, the
// selection is cancelled but for the focused row.
void TheRandomProgrammer::PredictDragWith(const DragPlan& plan, const DragLog& log)
{
    if (!log.target) {
        if (config_.multi && !log.ctrl) model_.selection = model_.focus ? std::set<int>{model_.focus} : std::set<int>{};
        return;
    }
    const bool copy = log.ctrl && plan.autoCopy;
    const TcxTreeListNodeAttachMode mode = plan.drop == kWithOnCells ? tlamAddChild : tlamInsert;
    const int attach = copy && mode == tlamInsert ? model_.At(log.target).parent : log.target;
    const std::vector<int> rows = DroppedRows(plan, log);
    std::map<int, int> copies;
    for (auto at = rows.rbegin(); at != rows.rend(); ++at) {
        if (copy) ModelCopy(*at, attach, copies);
        else ModelMove(*at, attach, mode);
    }
    for (int p = model_.At(plan.source).parent; p != 0; p = model_.At(p).parent) model_.At(p).open = true;
    if (model_.focus != plan.source) FocusChangedTo(plan.source, false);
    model_.selection = std::set<int>{plan.source};
    sorted_ = AnySorted();
    if (!copies.empty()) AdoptCopies(copies, log.records);
}

// A copy of a node and its children, as the last child of a parent.
void TheRandomProgrammer::ModelCopy(int id, int parent, std::map<int, int>& copies)
{
    const int copy = model_.nextId++;
    model_.nodes[copy].open = model_.At(id).open;
    model_.Link(copy, parent, 0, false);
    copies[copy] = id;
    for (const std::vector<int> kids = model_.At(id).kids; int kid : kids) ModelCopy(kid, copy, copies);
}

// Copies carry their originals' data: each is told apart by its new record
// and its parent and, once its values are seen to be its original's, given
// the model's id of the copy. The ids are given once all are found: values
// given in a sorted list move the rows.
void TheRandomProgrammer::AdoptCopies(const std::map<int, int>& copies, const std::set<int>& records)
{
    std::set<int> left;
    for (const auto& [copy, original] : copies) left.insert(copy);
    std::map<const TcxTreeListNode*, int> found;
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
        if (records.count(node->RecordIndex())) continue;
        const int original = IdOf(node);
        const auto parentCopy = found.find(node->Parent());
        const int parent = parentCopy != found.end()                 ? parentCopy->second
                           : node->Parent() == list->Nodes()->Root() ? 0
                                                                     : IdOf(node->Parent());
        const auto copy = std::find_if(left.begin(), left.end(), [&](int id) {
            return copies.at(id) == original && model_.At(id).parent == parent;
        });
        if (copy == left.end())
            Fail("drop", "a copy of #" + std::to_string(original) + " under #" + std::to_string(parent) +
                             " the model does not make");
        const Variant tag = node->GetValue(2);
        if (valueless_.count(original) ? !tag.IsNull() : tag.IsNull() || tag.AsInteger() != original)
            Fail("drop", "the copy of #" + std::to_string(original) + " holds the values of #" + VarToStr(tag));
        found[node] = *copy;
        left.erase(copy);
    }
    if (!left.empty())
        Fail("drop", "no copy of #" + std::to_string(copies.at(*left.begin())) + " under #" +
                         std::to_string(model_.At(*left.begin()).parent));
    for (const auto& [node, id] : found) {
        auto* copy = const_cast<TcxTreeListNode*>(node);
        copy->SetData(DataOf(id));
        Create(id, copy, !valueless_.count(copies.at(id)));
    }
}

bool TheRandomProgrammer::DragHandler(const char* event, HandlerKind frees)
{
    if (AfterFree(event)) return true;
    if (MaybeFree()) return true;
    if (Fire(frees)) {
        freeing_ = true;
        std::exchange(list, nullptr)->Free();
        freeing_ = false;
        freed_ = true;
        return true;
    }
    return false;
}

void TheRandomProgrammer::InstallDragHandlers()
{
    list->OnStartDrag = TStartDragEvent::FromFunction([this](TObject*, TDragObject*&) { DragHandler("OnStartDrag", kStartDragFrees); });
    list->OnDragOver = TDragOverEvent::FromFunction([this](TObject*, TObject*, int, int, TDragState, bool& accept) {
        // The list takes its own rows, as a program moving them does.
        accept = true;
        if (DragHandler("OnDragOver", kDragOverFrees) || inHandler_ || model_.Count() >= kMaxNodes ||
            !Fire(kDragOverAdds))
            return;
        HandlerScope scope(inHandler_);
        DoAdd(Step{kAdd, 0, 0, 0}, 0);
        JudgeAddedSorted("the row OnDragOver added");
    });
    list->OnDragDrop = TDragDropEvent::FromFunction([this](TObject*, TObject*, int, int) {
        if (DragHandler("OnDragDrop", kDragDropFrees) || inHandler_) return;
        TcxTreeListNode* top = list->TopNode();
        if (!top || !model_.Has(IdOf(top)) || top->IsDeleting() || !Fire(kDragDropFocusesTop)) return;
        HandlerScope scope(inHandler_);
        DoFocus(IdOf(top));
    });
    list->OnEndDrag = TEndDragEvent::FromFunction([this](TObject*, TObject*, int, int) {
        if (DragHandler("OnEndDrag", kEndDragFrees) || inHandler_) return;
        if (!dragged_ || !model_.Has(dragged_) || !Fire(kEndDragDeletesDragged)) return;
        HandlerScope scope(inHandler_);
        // The drop is made: each node it took moved on its own, so a
        // selected child of the row dragged no longer goes with it.
        AdoptTree();
        if (model_.Has(dragged_)) DoDelete(dragged_);
    });
    list->OnMoveTo = TcxTreeListMoveToEvent::FromFunction(
        [this](TObject*, TcxTreeListNode*, TcxTreeListNodeAttachMode, TList*, bool&, bool&) {
            if (DragHandler("OnMoveTo", kMoveToFrees) || inHandler_) return;
            // The move goes on without the row: judged on what any drop keeps.
            if (dragged_ && model_.Has(dragged_) && Fire(kMoveToDeletesDragged)) {
                HandlerScope scope(inHandler_);
                return DoDelete(dragged_);
            }
            if (model_.Count() >= kMaxNodes || !Fire(kMoveToAdds)) return;
            HandlerScope scope(inHandler_);
            DoAdd(Step{kAdd, 0, 0, 0}, 0);
        });
}

// ---- the application's handlers ---------------------------------------------------------------

// Each acts as the program would through the same calls (DoDelete, DoFocus,
// ...), so the model predicts what it does from inside the event.
void TheRandomProgrammer::InstallHandlers()
{
    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
        [this](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) {
            if (AfterFree("OnFocusedNodeChanged")) return;
            reported_.emplace_back(IdOf(from), IdOf(to));
            if (clearing_ && !clearToldAt_) clearToldAt_ = model_.nextId;
            Note("  told: focus #" + std::to_string(IdOf(from)) + " -> #" + std::to_string(IdOf(to)));
            FocusHandler(from, to);
        });
    list->OnSelectionChanged = TNotifyEvent::FromFunction([this](TObject*) {
        if (AfterFree("OnSelectionChanged")) return;
        ++selectionTold_;
        SelectionHandler();
    });
    list->OnDeletion = TcxTreeListNodeChangedEvent::FromFunction([this](TObject*, TcxTreeListNode* node) {
        if (!AfterFree("OnDeletion")) DeletionHandler(node);
    });
    list->OnEditValueChanged = TcxecItemEvent::FromFunction([this](TObject*, TObject*) {
        if (!AfterFree("OnEditValueChanged")) ValueHandler();
    });
    list->OnExpanding = TcxTreeListNodeChangingEvent::FromFunction([this](TObject*, TcxTreeListNode* node, bool&) {
        if (!AfterFree("OnExpanding")) ExpansionHandler(node, true);
    });
    list->OnCollapsing = TcxTreeListNodeChangingEvent::FromFunction([this](TObject*, TcxTreeListNode* node, bool&) {
        if (!AfterFree("OnCollapsing")) ExpansionHandler(node, false);
    });
    list->OnCanSelectNode = TcxTreeListNodeChangingEvent::FromFunction([this](TObject*, TcxTreeListNode* node, bool&) {
        if (!AfterFree("OnCanSelectNode")) CanSelectHandler(node);
    });
    list->OnHotTrackNode = TcxTreeListOnHotTrackNodeEvent::FromFunction(
        [this](TObject*, TcxTreeListNode* node, TShiftState, TCursor& cursor) {
            if (AfterFree("OnHotTrackNode")) return;
            if (!config_.hot && unasked_.empty()) unasked_ = "OnHotTrackNode raised with hot tracking off";
            // A cursor of its own, which the list sets once the handler returns.
            cursor = crHandPoint;
            HotTrackHandler(node);
        });
}

// Acting on a pointer move alone: inside a click the handler's change would
// come before the press the model predicts.
void TheRandomProgrammer::HotTrackHandler(TcxTreeListNode* node)
{
    if (MaybeFree()) return;
    if (!inMouseMove_ || inHandler_) return;
    if (Fire(kHotFreesList)) {
        freeing_ = true;
        std::exchange(list, nullptr)->Free();
        freeing_ = false;
        freed_ = true;
        return;
    }
    const int id = IdOf(node);
    if (!id || !model_.Has(id) || node->IsDeleting()) return;
    HandlerScope scope(inHandler_);
    if (Fire(kHotDeletes)) return DoDelete(id);
    if (model_.Count() < kMaxNodes && Fire(kHotAddsChild)) return DoAdd(Step{kAddChild, 0, 0, 0}, id);
    if (Fire(kHotFocuses)) return DoFocus(id);
}

// An event raised while the list is freed is the free's own; one raised
// after it is the list running on.
bool TheRandomProgrammer::AfterFree(const char* event)
{
    if (freed_ && afterFree_.empty()) afterFree_ = std::string(event) + " raised after a handler freed the list";
    return freeing_ || freed_;
}

// An application closing the window from inside any of the list's events:
// the list alone, or its owner form with it. Nothing of the list's is read
// after it.
bool TheRandomProgrammer::MaybeFree(bool guarded)
{
    const bool byForm = armed_ == kFreesForm;
    static const bool anywhere = [] {
        const char* on = std::getenv("QUELVO_MODEL_FREE_ANYWHERE");
        return !on || !*on || *on != '0';
    }();
    if (!anywhere && (!inInput_ || !guarded)) return false;
    if (freeing_ || freed_ || !(Fire(kFreesList) || Fire(kFreesForm))) return false;
    freeing_ = true;
    TcxTreeList* gone = std::exchange(list, nullptr);
    TForm* owner = form;
    if (byForm) form = nullptr;
    if (byForm) owner->Free();
    else gone->Free();
    freeing_ = false;
    freed_ = true;
    return true;
}

// After a call or input whose handler freed the list: nothing ran on (the
// sanitizer watches the list's memory; no event came after the free), and
// the programmer goes on with a fresh list and model.
bool TheRandomProgrammer::Freed()
{
    if (!freed_) return false;
    const std::string after = afterFree_;
    Note("the list was freed: a fresh one");
    if (form) form->Free();
    form = nullptr;
    Setup(config_);
    if (!after.empty()) Fail("freed", after);
    return true;
}

bool TheRandomProgrammer::Fire(HandlerKind kind)
{
    if (armed_ != kind || inHandler_) return false;
    armed_ = -1;
    handlerActed_ = true;
    Note(std::string("  the handler acts: ") + kHandlerNames[kind]);
    return true;
}


void TheRandomProgrammer::FocusHandler(TcxTreeListNode* from, TcxTreeListNode* to)
{
    if (MaybeFree()) return;
    const int left = IdOf(from), entered = IdOf(to);
    if (armed_ >= 0 && !inHandler_ && !predictedFocus_) SettleAsTold();
    // A change the call makes as it ends (a focused node hidden goes up):
    // the model rules on the call before the handler acts on it.
    if (armed_ >= 0 && !inHandler_ && left && left == model_.focus && entered != model_.focus && !predictedFocus_)
        Settle();
    if (left && model_.Has(left) && !from->IsDeleting() && Fire(kFocusDeletesLeft)) {
        HandlerScope scope(inHandler_);
        return DoDelete(left);
    }
    if ((!entered || model_.Has(entered)) && model_.Count() < kMaxNodes && Fire(kFocusAddsChild)) {
        HandlerScope scope(inHandler_);
        DoAdd(Step{entered ? kAddChild : kAdd, 0, 0, 0}, entered);
        // A drag focusing the rows on its way adds the row before the drop,
        // outside the drop's bracket: the add's own layout sorts it in at
        // once, and the drop then moves rows after that sort, where they
        // stay. Judged now, as a row OnDragOver adds.
        if (dragged_ && !freed_ && list->LockCount() == 0) JudgeAddedSorted("a row added as the drag focused a row");
        return;
    }
    if (entered && Fire(kFocusShowsEditor)) {
        HandlerScope scope(inHandler_);
        Note("ShowEdit()");
        return list->ShowEdit();
    }
    if (left && model_.Has(left) && !from->IsDeleting() && Fire(kFocusGoesBack)) {
        HandlerScope scope(inHandler_);
        return DoFocus(left);
    }
    if (entered && model_.Has(entered) && !to->IsDeleting() && Fire(kFocusDeletesEntered)) {
        HandlerScope scope(inHandler_);
        return DoDelete(entered);
    }
}

// Acting inside the program's own selection calls, and on the selection a
// program's focus call cancels to the node it focuses in a multi-select
// list (told once the focus move was): the handler's call is predicted as
// the program's, nested in the move. The selection a deletion's settling
// focus takes along changes later, which the model rules on then.
void TheRandomProgrammer::SelectionHandler()
{
    if (MaybeFree() || !(inSelectionCall_ || (inFocusCall_ && config_.multi))) return;
    TcxTreeListNode* top = list->TopNode();
    if (top && model_.Has(IdOf(top)) && !top->IsDeleting() && Fire(kSelectionFocusesTop)) {
        HandlerScope scope(inHandler_);
        return DoFocus(IdOf(top));
    }
    TcxTreeListNode* focused = list->FocusedNode();
    if (focused && model_.Has(IdOf(focused)) && !focused->IsDeleting() && Fire(kSelectionDeletesFocus)) {
        HandlerScope scope(inHandler_);
        return DoDelete(IdOf(focused));
    }
}

// A node's children go before it, each told first: the node above them
// goes too, though not yet marked, and so do the nodes of the selection
// deleted after it.
int TheRandomProgrammer::FirstStayingTopNode(TcxTreeListNode* going) const
{
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->getNextSibling())
        if (node != going && !going->HasAsParent(node) && !node->IsDeleting() && model_.Has(IdOf(node)) &&
            std::find(going_.begin(), going_.end(), IdOf(node)) == going_.end())
            return IdOf(node);
    return 0;
}

void TheRandomProgrammer::DeletionHandler(TcxTreeListNode* node)
{
    if (MaybeFree(false)) return;
    if (model_.Count() < kMaxNodes && Fire(kDeletionAdds)) {
        HandlerScope scope(inHandler_);
        return DoAdd(Step{kAdd, 0, 0, 0}, 0);
    }
    const int id = IdOf(node);
    told_.push_back(id);
    const int top = FirstStayingTopNode(node);
    if (top && Fire(kDeletionFocuses)) {
        HandlerScope scope(inHandler_);
        const int before = std::exchange(telling_, id);
        DoFocus(top);
        // No deletion waited: this one waits on the focus just given, at
        // its row as the list has it while telling.
        if (!pending_ && model_.focus == top) {
            WaitAtFocus();
            pendingSorted_ = false;
            pendingIndex_ = RowNow(top);
        }
        telling_ = before;
    }
}

// Asked before the node opens or closes, while the model already holds the
// rows as the call leaves them: the node's rows take back their state in
// the list, so that a focus among them keeps its place as the list has it.
void TheRandomProgrammer::ExpansionHandler(TcxTreeListNode* node, bool expanding)
{
    if (MaybeFree()) return;
    const int id = IdOf(node);
    if (!model_.Has(id) || node->IsDeleting()) return;
    if (expanding && id == expandTarget_ && armed_ == kExpandingShutsOthers) return ShutOthers(node);
    if (id != expandTarget_ && armed_ == kExpansionDeletesNext) return DeleteNext(node);
    if (!Fire(kExpansionDeletes)) return;
    HandlerScope scope(inHandler_);
    for (TcxTreeListNode* row = node; row && (row == node || row->HasAsParent(node)); row = row->GetNext())
        if (model_.Has(IdOf(row))) model_.At(IdOf(row)).open = !(row->State() & TcxTreeListNode::nsCollapsed);
    DoDelete(id);
}

// Inside a recursive Expand or Collapse (or input): the row's next sibling
// goes, which the call would have come to next. The model holds the rows
// as the call leaves them, so the row the focus waits at is not known:
// the handler acts only where no focus moves, outside the program's
// updates (whose later deletions would wait at that row).
void TheRandomProgrammer::DeleteNext(TcxTreeListNode* node)
{
    TcxTreeListNode* next = node->getNextSibling();
    const int id = IdOf(next);
    if (!next || !model_.Has(id) || next->IsDeleting() || pending_ || updates_ > 0) return;
    // A drop opening the row it dropped into has moved rows out of or into
    // the next one: the model takes the tree as the list has it first.
    if (dragged_) AdoptTree();
    if (!model_.Has(id)) return;
    if (model_.focus && (model_.focus == id || model_.Below(model_.focus, id))) return;
    if (!Fire(kExpansionDeletesNext)) return;
    HandlerScope scope(inHandler_);
    DoDelete(id);
}

// The node an Expand names: with a handler armed that acts on rows
// opening below it or beside it, one where it will: the parent of a closed
// row that has children and a next sibling (which the handler deletes as
// the recursion opens that row), or a closed row with an open sibling.
int TheRandomProgrammer::ExpandTarget(int n) const
{
    if (armed_ != kExpandingShutsOthers && armed_ != kExpansionDeletesNext) return Pick(n);
    std::vector<int> fit;
    for (const int id : model_.PreOrder()) {
        const ModelNode& node = model_.At(id);
        const std::vector<int>& siblings = model_.At(node.parent).kids;
        if (node.kids.empty() || node.open) continue;
        if (armed_ == kExpansionDeletesNext && node.parent && id != siblings.back()) fit.push_back(node.parent);
        if (armed_ == kExpandingShutsOthers &&
            std::any_of(siblings.begin(), siblings.end(), [&](int other) { return model_.Expanded(other); }))
            fit.push_back(id);
    }
    return fit.empty() ? Pick(n) : fit[static_cast<std::size_t>(n) % fit.size()];
}

// An accordion: the row the program opens is the only one open among its
// siblings, each closed with all below it.
void TheRandomProgrammer::ShutOthers(TcxTreeListNode* node)
{
    if (!Fire(kExpandingShutsOthers)) return;
    HandlerScope scope(inHandler_);
    for (TcxTreeListNode* other = node->Parent()->getFirstChild(); other; other = other->getNextSibling()) {
        if (other == node || !model_.Has(IdOf(other))) continue;
        Note("#" + std::to_string(IdOf(other)) + "->Collapse(true)");
        model_.SetOpen(IdOf(other), false, true);
        other->Collapse(true);
    }
}

// Inside the program's SetSelected only: the row asked about goes, the
// selection allowed.
void TheRandomProgrammer::CanSelectHandler(TcxTreeListNode* node)
{
    if (MaybeFree() || !settingSelected_) return;
    const int id = IdOf(node);
    if (!model_.Has(id) || node->IsDeleting() || !Fire(kCanSelectDeletes)) return;
    HandlerScope scope(inHandler_);
    DoDelete(id);
}

void TheRandomProgrammer::ValueHandler()
{
    if (MaybeFree(false)) return;
    TcxTreeListNode* focused = list->FocusedNode();
    if (focused && model_.Has(IdOf(focused)) && !focused->IsDeleting() && Fire(kValueDeletesFocus)) {
        HandlerScope scope(inHandler_);
        return DoDelete(IdOf(focused));
    }
}

// ---- input ----------------------------------------------------------------------------------

// A point on a row (its cells, indent, edges) or on the headers.
POINT TheRandomProgrammer::TargetPoint(const Step& s, bool& found)
{
    found = false;
    if (s.b % 5 == 0) {
        // The header line: a column's middle or its right edge.
        TcxTreeListColumn* column = Column(s.c % 3);
        if (!column->Visible() || !column->ViewInfo() || !column->ViewInfo()->ColumnHeader()) return POINT{};
        const RECT r = column->ViewInfo()->ColumnHeader()->ClipRect;
        if (IsRectEmpty(&r)) return POINT{};
        found = true;
        return s.c % 2 ? POINT{r.right - 1, (r.top + r.bottom) / 2} : POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // A row in view: one scrolled out has no place to click.
    std::vector<int> inView;
    for (int id : model_.VisibleOrder()) {
        TcxTreeListNode* node = Real(id);
        const RECT r = node ? node->DisplayRect(false) : RECT{};
        if (!IsRectEmpty(&r)) inView.push_back(id);
    }
    if (inView.empty()) return POINT{};
    const RECT r = Real(inView[static_cast<std::size_t>(s.a) % inView.size()])->DisplayRect(false);
    found = true;
    const int xs[] = {r.left + 3, r.left + 12, (r.left + r.right) / 2, r.left + 130, r.right - 2};
    const int ys[] = {(r.top + r.bottom) / 2, r.bottom - 1, r.top, r.bottom + 1};
    return POINT{xs[s.b % 5], ys[s.c % 4]};
}

void TheRandomProgrammer::Input(const Step& s)
{
    // Input reaches a shown list between the program's calls, never inside
    // an update bracket the program holds.
    if (!shown_ || updates_ > 0) return;
    HandlerScope input(inInput_);
    focusBeforeInput_ = model_.focus;
    predictedFocus_.reset();
    predictedSelection_.reset();
    predictedEditor_.reset();
    pressCollapse_ = false;
    const bool editing = list->Controller()->EditingController()->IsEditing();
    if (s.op == kType) {
        // Digits: a value every column takes.
        const std::string text = std::to_string(s.a % (s.b % 2 ? 100 : 10));
        Note("type \"" + text + "\"");
        // Text goes into a cell's editor (or opens one): the focus stays.
        if (armed_ < 0 && frozen_ == 0) predictedFocus_ = model_.focus, predictedSelection_ = model_.selection;
        Screen().TypeText(text);
        Pump();
        return freed_ ? void() : Adopt();
    }
    if (s.op == kKey) {
        const int keys[] = {VK_DOWN, VK_UP, VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_ADD, VK_SUBTRACT, VK_MULTIPLY,
                            VK_RETURN, VK_ESCAPE, VK_F2, VK_TAB, VK_PRIOR, VK_NEXT, VK_SPACE, VK_DELETE};
        const int key = keys[s.a % 17];
        const int modifier = s.b % 4 == 1 ? VK_SHIFT : s.b % 4 == 2 ? VK_CONTROL : 0;
        Note("key " + std::to_string(key) + (modifier ? " with " + std::to_string(modifier) : ""));
        // A frozen list answers keys by the rows it last laid out.
        if (!editing && armed_ < 0 && frozen_ == 0) {
            predictedFocus_ = PredictKey(key, modifier);
            predictedSelection_ = PredictKeySelection(key, modifier, predictedFocus_);
        } else if (editing && armed_ < 0 && frozen_ == 0 && modifier == VK_CONTROL && (key == VK_HOME || key == VK_END) &&
                   sortOrder_ == soNone && sortKnown_) {
            // An open editor hands Ctrl+Home and Ctrl+End on to the list,
            // which goes to the first or last row as without one (in an
            // unsorted list: the post of the edit may sort it first).
            predictedFocus_ = PredictKey(key, modifier);
        }
        // The numpad's +, - and * open, close and open all below the
        // focused node, which keeps the focus (an editor takes them as text).
        // The test's editor hands on only navigation keys: with the
        // keyboard in the editor, Ctrl and these keys never reach the list.
        TcxCustomEdit* editor = list->GetInplaceEditor();
        const bool editorKeys = editing && editor && editor->Focused();
        const bool expandKey = key == VK_ADD || key == VK_SUBTRACT || key == VK_MULTIPLY;
        if (expandKey && (!editing || (modifier == VK_CONTROL && !editorKeys)) && armed_ < 0 && frozen_ == 0 && model_.focus &&
            model_.Visible(model_.focus)) {
            predictedFocus_ = model_.focus;
            predictedSelection_ = model_.selection;
            model_.SetOpen(model_.focus, key != VK_SUBTRACT, key == VK_MULTIPLY);
        }
        if (modifier) Screen().KeyDown(modifier);
        Screen().PressKey(key);
        if (modifier) Screen().KeyUp(modifier);
        Pump();
        return freed_ ? void() : Adopt();
    }
    if (s.op == kClick && s.b % 5 != 0 && s.a % 3 != 0 && armed_ < 0 && !editing && frozen_ == 0) ScrollBeforeClick(s);
    if ((s.op == kClick || s.op == kDoubleClick) && s.b % 5 != 0 && model_.Count() == 0) return ClickEmpty(s);
    bool found = false;
    const POINT p = TargetPoint(s, found);
    if (!found) return;
    const POINT at = list->ClientToScreen(p);
    Note(std::string(kOpNames[s.op]) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    // The second press of a double click neither sorts nor focuses as a click.
    bool doublePress = false;
    if (s.op == kClick) doublePress = MaybeDoublePress(at, s.c % 6 == 5);
    for (int i = 0; i < (s.op == kDoubleClick ? 2 : s.op == kDoubleClickDeleting ? 3 : 0); ++i) MaybeDoublePress(at, false);
    // A click on the headers may sort by any column. A plain left click in
    // the middle of a header sorts by that column alone, the other way
    // round when it was ascending; the rows keep their focus.
    std::optional<std::pair<int, TcxDataSortOrder>> headerSort;
    if (s.b % 5 == 0 && s.op == kClick && s.c % 2 == 0 && s.c % 6 < 3 && frozen_ == 0 && armed_ < 0 && !editing &&
        !doublePress) {
        TcxTreeListColumn* column = Column(s.c % 3);
        headerSort.emplace(s.c % 3, column->SortOrder() == soAscending ? soDescending : soAscending);
        predictedFocus_ = model_.focus;
        predictedSelection_ = model_.selection;
    }
    if (s.b % 5 == 0 && s.op != kMouseMove) sortKnown_ = false;
    // A left click on a row's cells focuses its node, one on its expand
    // button opens or closes it; one in the indent or on an edge that sizes
    // does neither. An open editor posts first, which may re-sort the rows
    // under the pointer: the user meant the row they pressed.
    if (s.op == kClick && s.b % 5 != 0 && s.c % 6 != 5 && frozen_ == 0 && !doublePress)
        PredictClick(p, s.c % 6 == 0 || s.c % 6 == 1 || s.c % 6 == 2, s.c % 6 == 4);
    // A move with no button down only tracks the node under the pointer.
    if (s.op == kMouseMove && armed_ < 0 && frozen_ == 0)
        predictedFocus_ = model_.focus, predictedSelection_ = model_.selection;
    // With a hot-tracking handler armed the move amounts to the handler's
    // calls alone, judged as the program's own.
    if (s.op == kMouseMove && armed_ >= kHandlerKinds && frozen_ == 0) {
        clickAsCall_ = true;
        editorRule_ = EditorRule::kUnknown;
    }
    // A handler acting on a selection changed by the click acts as it would
    // inside the program's own selection calls.
    HandlerScope selecting(inSelectionCall_);
    if (!clickAsCall_) inSelectionCall_ = false;
    switch (s.op) {
    case kClick: {
        const bool right = s.c % 6 == 5;
        const int modifier = s.c % 6 == 3 ? VK_SHIFT : s.c % 6 == 4 ? VK_CONTROL : 0;
        if (modifier) Screen().KeyDown(modifier);
        Screen().Click(at, right ? quelvo::win::MouseButton::Right : quelvo::win::MouseButton::Left);
        if (modifier) Screen().KeyUp(modifier);
        break;
    }
    case kDoubleClick: Screen().DoubleClick(at); break;
    case kDoubleClickDeleting:
        // A handler that deletes the row, then a press at the same place.
        deletedByHandler_ = {-1};
        Screen().DoubleClick(at);
        Pump();
        if (!freed_) Screen().Click(at);
        break;
    default: {
        HandlerScope moving(inMouseMove_);
        Screen().MoveMouse(at);
        Pump();
        break;
    }
    }
    Pump();
    deletedByHandler_.clear();
    if (freed_) return;
    if (headerSort) {
        for (int i = 0; i < 3; ++i) {
            const TcxDataSortOrder want = i == headerSort->first ? headerSort->second : soNone;
            if (Column(i)->SortOrder() != want)
                Fail("sort", "a click on header " + std::to_string(headerSort->first) + " left column " +
                                 std::to_string(i) + " sorted " + std::to_string(Column(i)->SortOrder()) + ", not " +
                                 std::to_string(want));
        }
        if (headerSort->first == 0) sortKnown_ = sortPoint_ = true, sortOrder_ = headerSort->second;
    }
    // Judged as a call by the check that follows. In a multi-select list a
    // handler acting inside the press leaves the selection to the rest of
    // the press, which selects the focused row only when none is selected.
    // A press on an expand button selects nothing: the handlers judged in
    // it add a row or open the editor, which leave the selection alone.
    selectionAsListed_ = clickAsCall_ && config_.multi && handlerActed_ && !pressCollapse_;
    if (clickAsCall_) return;
    Adopt();
}

// A click on an empty list, on its rows' area: nothing to focus, select or
// edit; nothing is told.
void TheRandomProgrammer::ClickEmpty(const Step& s)
{
    const RECT client = list->GetClientBounds();
    const int xs[] = {(client.left + client.right) / 2, client.left + 3, client.right - 3};
    const int ys[] = {(client.top + client.bottom) / 2, client.bottom - 3, client.top + 40};
    const POINT p{xs[s.b % 3], ys[s.c % 3]};
    Note(std::string(kOpNames[s.op]) + " on the empty list at " + std::to_string(p.x) + "," + std::to_string(p.y));
    const POINT at = list->ClientToScreen(p);
    if (frozen_ == 0 && !list->Nodes()->GetCount()) {
        predictedFocus_ = 0;
        predictedSelection_ = std::set<int>{};
        predictedEditor_ = Editor::kClosed;
    }
    if (s.op == kDoubleClick) {
        MaybeDoublePress(at, false), MaybeDoublePress(at, false);
        Screen().DoubleClick(at);
    } else {
        const bool right = s.c % 6 == 5;
        MaybeDoublePress(at, right);
        const int modifier = s.c % 6 == 3 ? VK_SHIFT : s.c % 6 == 4 ? VK_CONTROL : 0;
        if (modifier) Screen().KeyDown(modifier);
        Screen().Click(at, right ? quelvo::win::MouseButton::Right : quelvo::win::MouseButton::Left);
        if (modifier) Screen().KeyUp(modifier);
    }
    Pump();
    if (!freed_) Adopt();
}

// An open editor covers the cell it edits: a click there goes to it.
bool TheRandomProgrammer::ClickOnEditor(POINT p) const
{
    if (!list->Controller()->EditingController()->IsEditing()) return false;
    TcxCustomEdit* editor = list->GetInplaceEditor();
    if (!editor || !editor->Visible()) return false;
    const RECT r = editor->BoundsRect();
    return PtInRect(&r, p) != 0;
}

// A click with a handler armed moves the focus as the program's call
// would, and the handler acts on that move as on the call's: the model
// moves first, the check after the click judges focus, events, rows,
// selection and editor.
void TheRandomProgrammer::ClickAsCall(int id)
{
    clickAsCall_ = true;
    FocusChangedTo(id);
    // A plain click leaves the row pressed alone selected, focused before or not.
    model_.selection = std::set<int>{id};
    editorRule_ = predictedEditor_ ? (*predictedEditor_ == Editor::kOpen ? EditorRule::kOpenIfCan : EditorRule::kClose)
                                   : EditorRule::kUnknown;
    predictedFocus_.reset();
    predictedSelection_.reset();
    predictedEditor_.reset();
}

// Two thirds of the clicks on rows come after the program scrolled the list
// to a top row of the step's choosing: a click must then aim at the row
// shown under the pointer, not at the one at that place unscrolled.
void TheRandomProgrammer::ScrollBeforeClick(const Step& s)
{
    const int count = static_cast<int>(model_.VisibleOrder().size());
    if (count < 2) return;
    const int top = s.a / 3 % count;
    Note("SetTopVisibleIndex " + std::to_string(top));
    list->SetTopVisibleIndex(top);
    Pump();
}

// The node under a point from the rows' layout alone: the top row's place,
// the row pitch and the model's order of the rows shown; none above the
// top row or below the last.
int TheRandomProgrammer::RowUnder(POINT p) const
{
    const std::vector<int> order = model_.VisibleOrder();
    const int count = static_cast<int>(order.size());
    const int top = list->GetTopVisibleIndex();
    if (top < 0 || top >= count) return 0;
    const auto rectOf = [&](int index) {
        TcxTreeListNode* node = Real(order[static_cast<std::size_t>(index)]);
        return node ? node->DisplayRect(false) : RECT{};
    };
    const RECT first = rectOf(top);
    if (IsRectEmpty(&first)) return 0;
    int pitch = first.bottom - first.top;
    if (top + 1 < count) {
        const RECT next = rectOf(top + 1);
        if (!IsRectEmpty(&next)) pitch = next.top - first.top;
    }
    if (pitch <= 0 || p.y < first.top) return 0;
    const int row = top + (p.y - first.top) / pitch;
    return row < count ? order[static_cast<std::size_t>(row)] : 0;
}

// What a left click does, from what lies under the pointer. On an expand
// button it opens or closes that node alone, with or without Shift and
// Ctrl; the focus stays, unless the node closed over it, which passes it up
// to the node, told once, while the press holds the button: the selection
// stays as it was (the anchor, not modelled, is set). On a node's cells it
// focuses the node; without Shift and Ctrl the button's release leaves that
// node alone selected.
void TheRandomProgrammer::PredictClick(POINT p, bool plain, bool ctrl)
{
    // After a double click the hit test keeps its result for the next
    // press: asked now, it would answer that and spend the press's keep.
    TcxTreeListHitTest* hit = static_cast<TcxTreeListController*>(list->Controller())->HitTest();
    if (hit->SkipCount() > 0) return;
    if (ClickOnEditor(p)) {
        // The list sees nothing of it: the focus, the selection and the editor stay.
        if (armed_ >= 0) return;
        predictedFocus_ = model_.focus;
        predictedSelection_ = model_.selection;
        predictedEditor_ = Editor::kOpen;
        return;
    }
    hit->ReCalculate(p);
    const RECT client = list->GetClientBounds();
    if (!hit->HitNode() || !PtInRect(&client, p) || hit->CanSizing()) return;
    // The row is judged from the layout; the hit test tells only which part
    // of it the point is on, and must name the same node.
    const int id = RowUnder(p);
    if (id && IdOf(hit->HitNode()) != id)
        Fail("input", "the hit test at " + std::to_string(p.x) + "," + std::to_string(p.y) + " names #" +
                          std::to_string(IdOf(hit->HitNode())) + ", the row there shows #" + std::to_string(id));
    if (!model_.Has(id) || !model_.Visible(id)) return;
    if (hit->GetState(tlhcButton)) {
        // A handler deleting the node pressed ends the press: taken as the list shows it.
        if (armed_ >= 0 && (!JudgedInClicks() || armed_ == kExpansionDeletes || armed_ == kExpansionDeletesNext)) return;
        model_.SetOpen(id, !model_.Expanded(id), false);
        pressCollapse_ = true;
        // A focus the closing hides goes up as after the program's Collapse,
        // the selection kept (Settle).
        if (armed_ >= 0) {
            clickAsCall_ = true;
            editorRule_ = EditorRule::kUnknown;
            return;
        }
        predictedFocus_ = model_.focus ? model_.NearestVisible(model_.focus) : 0;
        predictedSelection_ = model_.selection;
        return;
    }
    if (!hit->GetState(tlhcNode) || hit->GetState(tlhcIndent) || !hit->HitColumn()) return;
    predictedFocus_ = id;
    // A row cut by the bottom edge scrolls into view as it takes the focus:
    // the release meets whatever row then lies under the pointer.
    if (Real(id)->DisplayRect(false).bottom > client.bottom || (armed_ >= 0 && (!plain || !JudgedInClicks()))) {
        if (armed_ >= 0) predictedFocus_.reset();
        return;
    }
    if (ctrl) return PredictCtrlClickSelection(id);
    if (!plain) return;
    predictedSelection_ = std::set<int>{id};
    PredictClickEditor(hit, id);
    if (armed_ >= 0) ClickAsCall(id);
}

// Handlers that move the focus off the row pressed, or the rows under the
// pointer, during the press: the rest of the press focuses the row under
// the pointer again (open), so their clicks are taken as the list shows them.
bool TheRandomProgrammer::JudgedInClicks() const
{
    return armed_ != kFocusDeletesLeft && armed_ != kFocusGoesBack && armed_ != kSelectionFocusesTop &&
           armed_ != kFreesList && armed_ != kFreesForm;
}

// Ctrl+click on a node's cells toggles that node alone in a selection of
// many; the others stay as they were.
void TheRandomProgrammer::PredictCtrlClickSelection(int id)
{
    if (!config_.multi) return;
    std::set<int> selection = model_.selection;
    if (!selection.erase(id)) selection.insert(id);
    predictedSelection_ = selection;
}

// A plain click on a cell opens its editor at once with ImmediateEditor or
// AlwaysShowEditor where the column can be edited; without them a click on
// another cell opens none, and one on the focused cell opens it only after
// the double-click time, which the model does not time. A click that
// focuses the first row of a list with none focused is left to the list.
void TheRandomProgrammer::PredictClickEditor(TcxTreeListHitTest* hit, int id)
{
    if (!model_.focus) return;
    TcxTreeListColumn* column = hit->HitColumn();
    const bool editable = column != Column(2) && list->OptionsData()->Editing();
    if (immediateEditor_ || alwaysShowEditor_) {
        if (editable || !alwaysShowEditor_) predictedEditor_ = editable ? Editor::kOpen : Editor::kClosed;
    } else if (id != model_.focus || column != list->FocusedColumn()) {
        predictedEditor_ = Editor::kClosed;
    }
}

// The focus a key moves to: Up and Down (Shift extending a selection)
// to the row above or below, Ctrl+Home and Ctrl+End to the first and last.
std::optional<int> TheRandomProgrammer::PredictKey(int key, int modifier) const
{
    const int focus = model_.focus;
    if (!focus || !model_.Visible(focus)) return std::nullopt;
    const std::vector<int> order = model_.VisibleOrder();
    const int at = model_.VisibleIndex(focus);
    const int last = static_cast<int>(order.size()) - 1;
    if ((key == VK_DOWN || key == VK_UP) && modifier != VK_CONTROL)
        return order[static_cast<std::size_t>(std::clamp(at + (key == VK_DOWN ? 1 : -1), 0, last))];
    if ((key == VK_HOME || key == VK_END) && modifier == VK_CONTROL)
        return key == VK_HOME ? order.front() : order.back();
    // Keys that move the focused column, scroll, open the editor or cancel
    // an edit leave the node focused: Left and Right (a cell, or a scroll
    // with Shift or Ctrl), Home and End without Ctrl, Escape, F2, Return
    // and Space.
    const bool keeps = key == VK_LEFT || key == VK_RIGHT || key == VK_ESCAPE || key == VK_F2 || key == VK_RETURN ||
                       key == VK_SPACE || ((key == VK_HOME || key == VK_END) && modifier != VK_CONTROL);
    if (keeps) return focus;
    return std::nullopt;
}

// The selection a key leaves: the arrows, Home and End alone select the
// focused node only; Escape, F2, Return and Space alone, and Left and Right
// with Ctrl, leave it as it was. With Shift (a range from the anchor) or
// Ctrl with the other keys it is taken from the list.
std::optional<std::set<int>> TheRandomProgrammer::PredictKeySelection(int key, int modifier,
                                                                       std::optional<int> focus) const
{
    if (!focus) return std::nullopt;
    const bool moves =
        key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END;
    if (modifier == 0 && moves) return std::set<int>{*focus};
    const bool keeps = key == VK_ESCAPE || key == VK_F2 || key == VK_RETURN || key == VK_SPACE;
    if ((modifier == 0 && keeps) || (modifier == VK_CONTROL && (key == VK_LEFT || key == VK_RIGHT)))
        return model_.selection;
    return std::nullopt;
}

// After input the model checks what it predicted (the focus of a move, its
// events, the rows left as they were, the selection where it knows it) and
// keeps its own rows, whose order the check after the call judges. Input it
// does not predict it takes as the list shows it, checking that it is a
// state input could lead to: the known nodes (some of them deleted, their
// order and expansion changed), the focus reached by reported changes.
void TheRandomProgrammer::Adopt()
{
    const std::optional<std::set<int>> wantSelection = std::exchange(predictedSelection_, std::nullopt);
    if (const std::optional<int> want = std::exchange(predictedFocus_, std::nullopt)) {
        const int real = IdOf(list->FocusedNode());
        if (real != *want)
            Fail("input", "the input focused #" + std::to_string(real) + ", the model predicts #" + std::to_string(*want));
        const std::vector<std::pair<int, int>> told =
            *want == focusBeforeInput_ ? std::vector<std::pair<int, int>>{}
                                       : std::vector<std::pair<int, int>>{{focusBeforeInput_, *want}};
        if (reported_ != told)
            Fail("input", "the input reported " + std::to_string(reported_.size()) + " focus changes, the model " +
                              std::to_string(told.size()));
        for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
            const int id = IdOf(node);
            const int parent = node->Parent() == list->Nodes()->Root() ? 0 : IdOf(node->Parent());
            if (!model_.Has(id) || model_.At(id).parent != parent || node->Expanded() != model_.Expanded(id))
                Fail("input", "a focus move changed the rows at #" + std::to_string(id));
        }
        if (list->Nodes()->GetCount() != model_.Count()) Fail("input", "a focus move added or deleted rows");
        if (wantSelection && config_.multi) {
            std::set<int> real;
            for (int i = 0; i < list->SelectionCount(); ++i) real.insert(IdOf(list->Selections(i)));
            if (real != *wantSelection)
                Fail("input", "the input left " + std::to_string(real.size()) + " nodes selected, the model " +
                                  std::to_string(wantSelection->size()));
            model_.selection = *wantSelection;
        }
        return KeepPredicted(*want, wantSelection.has_value());
    }
    AdoptTree();
    // The focus: every reported change starts where the last one ended (or
    // at none, when the node it left was deleted).
    int at = focusBeforeInput_;
    for (const auto& [from, to] : reported_) {
        if (from != at && !(from == 0 && !model_.Has(at)))
            Fail("events", "focus change reported from #" + std::to_string(from) + " while #" + std::to_string(at) +
                               " was focused");
        // The focused node deleted with no row to follow it: none to none.
        if (from == to && !(from == 0 && at != 0 && !model_.Has(at)))
            Fail("events", "focus change reported from #" + std::to_string(from) + " to itself");
        at = to;
    }
    const int real = IdOf(list->FocusedNode());
    if (at != real && model_.Has(at))
        Fail("events", "focus moved from #" + std::to_string(at) + " to #" + std::to_string(real) + " unreported");
    reported_.clear();
    expected_.clear();
    model_.focus = real;
    pending_ = false;
    model_.selection.clear();
    for (int i = 0; i < list->SelectionCount(); ++i)
        if (TcxTreeListNode* node = list->Selections(i)) model_.selection.insert(IdOf(node));
    if (!config_.multi) {
        model_.selection.clear();
        if (real) model_.selection.insert(real);
    }
    // Closed where AlwaysShowEditor wants one: a check may still be posted.
    editor_ = list->Controller()->EditingController()->IsEditing() ? Editor::kOpen
              : alwaysShowEditor_ && EditorCanShow()                 ? Editor::kUnknown
                                                                     : Editor::kClosed;
    editorAdopted_ = true;
}

// The tree input left, taken as the list shows it: known nodes only (a copy
// the input made becomes a new one), each once.
void TheRandomProgrammer::AdoptTree()
{
    std::map<int, ModelNode> adopted{{0, ModelNode{}}};
    std::set<int> seen;
    // Copies take their ids once all rows are seen: values given in a
    // sorted list move the rows.
    std::map<TcxTreeListNode*, int> relabeled;
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
        int id = IdOf(node);
        if (id == 0) {
            id = model_.nextId++;
            node->SetData(DataOf(id));
            Create(id, node);
        } else if (!model_.Has(id)) {
            Fail("tree", "input brought back node #" + std::to_string(id));
        }
        // A copy a drop made carries its original's data; it has a record
        // of its own.
        const bool copied = copying_ && !dropRecords_.count(node->RecordIndex());
        if (copied || seen.count(id)) {
            if (!copying_) Fail("tree", "node #" + std::to_string(id) + " twice");
            id = model_.nextId++;
            relabeled[node] = id;
        }
        seen.insert(id);
        const auto above = relabeled.find(node->Parent());
        const int parent = above != relabeled.end()                     ? above->second
                           : node->Parent() == list->Nodes()->Root() ? 0
                                                                     : IdOf(node->Parent());
        adopted[id].parent = parent;
        adopted[id].open = !(node->State() & TcxTreeListNode::nsCollapsed);
        adopted[parent].kids.push_back(id);
    }
    for (const auto& [id, node] : model_.nodes)
        if (id && !adopted.count(id)) {
            FullSortMade();
            break;
        }
    model_.nodes = adopted;
    sorted_ = AnySorted();
    for (const auto& [node, id] : relabeled) {
        node->SetData(DataOf(id));
        Create(id, node);
    }
}

// Input whose outcome the model predicted: its rows stay, only the
// collapsed bits of nodes without children (which nothing shows) are taken.
void TheRandomProgrammer::KeepPredicted(int focus, bool selectionKnown)
{
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext())
        model_.At(IdOf(node)).open = !(node->State() & TcxTreeListNode::nsCollapsed);
    sorted_ = AnySorted();
    reported_.clear();
    expected_.clear();
    model_.focus = focus;
    pending_ = false;
    if (!selectionKnown || !config_.multi) {
        model_.selection.clear();
        for (int i = 0; i < list->SelectionCount(); ++i)
            if (TcxTreeListNode* node = list->Selections(i)) model_.selection.insert(IdOf(node));
        if (!config_.multi) model_.selection = focus ? std::set<int>{focus} : std::set<int>{};
    }
    const bool open = list->Controller()->EditingController()->IsEditing();
    if (const std::optional<Editor> want = std::exchange(predictedEditor_, std::nullopt);
        want && open != (*want == Editor::kOpen))
        Fail("editor", std::string("the click left ") + (open ? "an editor open" : "no editor open") + " on #" +
                           std::to_string(focus));
    editor_ = open                                  ? Editor::kOpen
              : alwaysShowEditor_ && EditorCanShow() ? Editor::kUnknown
                                                     : Editor::kClosed;
    editorAdopted_ = true;
}

// ---- checks ---------------------------------------------------------------------------------

// What happens when a call ends: the deletion of the focused node settles at
// the end of the outermost update; a focused node hidden by a collapse gives
// the focus to its nearest shown ancestor once the list lays out.
void TheRandomProgrammer::Settle()
{
    if (pending_ && updates_ == 0) {
        pending_ = false;
        if (!model_.focus) {
            // A sorted list passes the focus to the node at the position in
            // the rows as the deletions left them, before the sort they
            // post: that node keeps it wherever the sort then moves it.
            // Settled as an update ends, it moves the selection only when
            // the update as a whole moved the focus (BracketClosed): the
            // list tells no move back to the node focused before it.
            const bool none = std::exchange(pendingNone_, false);
            const int successor = none ? 0 : Shown(pendingSorted_).AtVisibleIndex(pendingIndex_);
            if (successor) FocusChangedTo(successor, !bracketOpen_ || pendingAfterUpdate_);
            else if (!none || !pendingNoneExpected_) FocusLeftForNone(!bracketOpen_ || pendingAfterUpdate_);
        }
    }
    if (Live() && model_.focus && !model_.Visible(model_.focus))
        FocusChangedTo(model_.NearestVisible(model_.focus), !pressCollapse_);
}

// The list settles a focus whose node went before it tells the move: a
// handler acts on the settled focus. The nodes the call deletes are gone by
// then, though the model removes them only once the call returns.
void TheRandomProgrammer::SettleAsTold()
{
    if (!pending_ || updates_ > 0 || pendingNone_) return;
    Model after = Shown(pendingSorted_);
    for (int id : going_)
        if (after.Has(id))
            for (int gone : after.Remove(id))
                if (gone == after.focus) after.focus = 0;
    pending_ = false;
    // The focused node outlived the deletions: the wait is over, and a
    // deletion the handler makes waits anew.
    if (after.focus) return;
    if (const int successor = after.AtVisibleIndex(pendingIndex_))
        FocusChangedTo(successor, !bracketOpen_ || pendingAfterUpdate_);
    else FocusLeftForNone(!bracketOpen_ || pendingAfterUpdate_);
}

// The focused node went with no row left to take its place: a change to
// none all the same, told from none once the node is freed.
void TheRandomProgrammer::FocusLeftForNone(bool takesSelection)
{
    if (model_.focus) return FocusChangedTo(0, takesSelection);
    if (pendingFrom_ && !model_.Has(pendingFrom_)) expected_.emplace_back(pendingFrom_, 0);
}

// The focus an update moved takes the selection with it when it ends. A
// handler may delete the node the focus left once the move from it was
// told: the update moved the focus all the same.
void TheRandomProgrammer::BracketClosed()
{
    const bool toldFromStart = !reported_.empty() && reported_.front().first == bracketStartFocus_;
    const int start = model_.Has(bracketStartFocus_) || toldFromStart ? bracketStartFocus_ : 0;
    // The node focused as the update began went and none took its place:
    // the update moved the focus to none.
    const bool leftForNone = bracketOriginalFocus_ && !model_.Has(bracketOriginalFocus_) && !model_.focus;
    if (start == model_.focus && !leftForNone) return;
    model_.selection.clear();
    if (model_.focus) model_.selection.insert(model_.focus);
}

void TheRandomProgrammer::Check(const Step& step)
{
    if (!sortFault_.empty()) Fail("sort", sortFault_);
    // Nodes added are sorted in with the rest once the list lays out.
    if (!sortKnown_ || sortOrder_ == soNone) addedUnsorted_ = false;
    if (addedUnsorted_ && Live() && !queued_) addedUnsorted_ = false, sortPoint_ = true;
    if (!sortKnown_ || sortOrder_ == soNone) valuesInUpdate_.clear(), valuesSorted_.reset();
    if (updates_ == 0 && !valuesInUpdate_.empty()) {
        const int id = *valuesInUpdate_.begin();
        if (valuesInUpdate_.size() == 1 && !recordsInUpdate_ && model_.Has(id)) valuesSorted_ = model_.At(id).parent;
        else sortPoint_ = true;
        valuesInUpdate_.clear();
    }
    if (updates_ == 0) recordsInUpdate_ = false;
    if (!IsInput(step.op) || std::exchange(clickAsCall_, false)) Settle();
    pressCollapse_ = false;
    if (std::exchange(selectionAsListed_, false)) {
        model_.selection.clear();
        for (int i = 0; i < list->SelectionCount(); ++i) model_.selection.insert(IdOf(list->Selections(i)));
    }
    if (bracketOpen_ && updates_ == 0) BracketClosed();
    CheckTree();
    if (trace_) TraceRows();
    CheckFocus();
    JudgeEditor();
    CheckEvents();
    CheckSelection();
    CheckSelectionTold();
    if (unsortAfterCheck_) sorted_ = unsortAfterCheck_ = false;
    // The model holds the rows' order now.
    sortPoint_ = sortRan_ = pendingSorted_ = false;
    listsSorted_.clear();
    valuesSorted_.reset();
}

// Siblings as a sort by the key column puts them: equal keys in the order
// their records were made (the ids'), in either direction.
void TheRandomProgrammer::SortedOrder(std::vector<int>& kids) const
{
    const bool down = sortOrder_ == soDescending;
    std::sort(kids.begin(), kids.end(), [&](int a, int b) {
        const auto ka = std::make_pair(tiers_.at(a), keys_.at(a));
        const auto kb = std::make_pair(tiers_.at(b), keys_.at(b));
        if (ka != kb) return down ? kb < ka : ka < kb;
        return a < b;
    });
}

// A node added without values has no record buffer until a value is
// written to it: it sorts before a Null, which sorts before any value.
int TheRandomProgrammer::Tier(TcxTreeListNode* node, int column) const
{
    if (!list->DataController()->DataStorage().RecordBuffers(node->RecordIndex())) return 0;
    return node->GetValue(column).IsNull() ? 1 : 2;
}

// Every sort the list makes, judged as it ends: each sibling list in the
// order of the sorted columns' values, ties in the order the nodes were
// made (their records').
int TheRandomProgrammer::CompareRows(TcxTreeListNode* a, TcxTreeListNode* b) const
{
    for (int i = 0; i < list->GetSortedColumnCount(); ++i) {
        TcxTreeListColumn* column = list->GetSortedColumn(i);
        const int index = column->ItemIndex();
        int result = 0;
        const Variant va = a->GetValue(index), vb = b->GetValue(index);
        if (va.IsNull() || vb.IsNull()) {
            const int ta = Tier(a, index), tb = Tier(b, index);
            result = ta < tb ? -1 : ta > tb ? 1 : 0;
        } else if (column == Column(2)) {
            const int ia = va.AsInteger(), ib = vb.AsInteger();
            result = ia < ib ? -1 : ia > ib ? 1 : 0;
        } else {
            result = VarToStr(va).compare(VarToStr(vb));
        }
        if (result != 0) return (result < 0) == (column->SortOrder() != soDescending) ? -1 : 1;
    }
    // Records keep the order they were made in; a node added a moment ago
    // may be sorted before it has its data (its id).
    return a->RecordIndex() < b->RecordIndex() ? -1 : a->RecordIndex() > b->RecordIndex() ? 1 : 0;
}

// The ids of every sibling list by its parent's (the root's -1); handlers
// may delete and add nodes while a sort refreshes the list.
std::map<int, std::vector<int>> TheRandomProgrammer::SiblingLists() const
{
    std::map<int, std::vector<int>> lists;
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext())
        if (!node->IsDeleting())
            lists[node->Parent() == list->Nodes()->Root() ? -1 : IdOf(node->Parent())].push_back(IdOf(node));
    return lists;
}

// The lists the sort that ends reordered; without the lists as it began,
// every one.
void TheRandomProgrammer::NoteListsSorted()
{
    const std::map<int, std::vector<int>> now = SiblingLists();
    const std::map<int, std::vector<int>>* before = sortsUnderWay_.empty() ? nullptr : &sortsUnderWay_.back();
    for (const auto& [parent, kids] : now) {
        const auto was = before ? before->find(parent) : now.end();
        if (!before || was == before->end() || was->second != kids) listsSorted_.insert(parent);
    }
}

// The keys a sort went by: a value the user typed reaches the record only
// as its edit is posted (the focus moving on, in a later call), which also
// gives a row added without values its record buffer.
void TheRandomProgrammer::TakeKeys()
{
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
        const int id = IdOf(node);
        if (!id || node->IsDeleting()) continue;
        keys_[id] = VarToStr(node->GetValue(0));
        tiers_[id] = Tier(node, 0);
    }
}

// A sort of one node's siblings (its values changed) leaves the other
// lists as they were, which a move may have left out of order: a list out
// of order is a fault of the sort only when the sort changed it.
void TheRandomProgrammer::JudgeSort()
{
    std::map<int, std::vector<int>> before;
    if (!sortsUnderWay_.empty()) before = std::move(sortsUnderWay_.back()), sortsUnderWay_.pop_back();
    if (!sortFault_.empty() || list->GetSortedColumnCount() == 0) return;
    const std::map<int, std::vector<int>> now = SiblingLists();
    std::map<TcxTreeListNode*, TcxTreeListNode*> lastOf;
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
        if (node->IsDeleting()) continue;
        TcxTreeListNode*& last = lastOf[node->Parent()];
        TcxTreeListNode* previous = std::exchange(last, node);
        if (!previous || CompareRows(previous, node) <= 0) continue;
        const int parent = node->Parent() == list->Nodes()->Root() ? -1 : IdOf(node->Parent());
        const auto was = before.find(parent);
        if (was != before.end() && was->second == now.at(parent)) continue;
        sortFault_ = "a sort left #" + std::to_string(IdOf(previous)) + " (" + VarToStr(previous->GetValue(0)) +
                     ") before #" + std::to_string(IdOf(node)) + " (" + VarToStr(node->GetValue(0)) + ")";
        return;
    }
}

// The rows the list shows and its focus, and where the model waits to put it.
void TheRandomProgrammer::TraceRows()
{
    std::string rows;
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNextVisible())
        rows += " #" + std::to_string(IdOf(node));
    std::string waiting;
    if (pending_) waiting = pendingNone_ ? ", waiting for none" : ", waiting at row " + std::to_string(pendingIndex_);
    std::string selected;
    for (int i = 0; config_.multi && i < list->SelectionCount(); ++i)
        selected += " #" + std::to_string(IdOf(list->Selections(i)));
    if (config_.multi) selected = "; selected" + (selected.empty() ? std::string(" none") : selected);
    const bool editing = list->Controller()->EditingController()->IsEditing();
    TcxTreeListColumn* column = list->FocusedColumn();
    const std::string cell = column ? ", column " + std::to_string(column->ItemIndex()) : "";
    Note("rows" + (rows.empty() ? std::string(" none") : rows) + "; focused #" + std::to_string(IdOf(list->FocusedNode())) +
         cell + selected + (editing ? ", editing" : "") + waiting);
}

bool TheRandomProgrammer::AnySorted() const
{
    for (int i = 0; i < list->GetColumnCount(); ++i)
        if (Column(i)->SortOrder() != soNone) return true;
    return false;
}

void TheRandomProgrammer::CheckTree()
{
    // While a deleted focused node waits to pass the focus on, a sort that
    // moves the node then in its place moves the place with it.
    const int successor = sorted_ && pending_ && !model_.focus && !pendingNone_ ? model_.AtVisibleIndex(pendingIndex_) : 0;
    const int placeBefore = successor ? model_.VisibleIndex(successor) : -1;
    int count = 0;
    std::map<int, int> parents;
    std::map<int, std::vector<int>> kids;
    const bool sortKnown = sortKnown_ && sortOrder_ != soNone;
    if (sortKnown && Column(0)->SortOrder() != sortOrder_)
        Fail("sort", "the key column's sort order is " + std::to_string(Column(0)->SortOrder()) + ", set " +
                         std::to_string(sortOrder_));
    for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
        ++count;
        const int id = IdOf(node);
        if (!model_.Has(id)) Fail("tree", "the list has node #" + std::to_string(id) + ", the model none");
        // Values change only as the user types them: taken as they are.
        keys_[id] = VarToStr(node->GetValue(0));
        tiers_[id] = Tier(node, 0);
        const int parent = node->Parent() == list->Nodes()->Root() ? 0 : IdOf(node->Parent());
        kids[parent].push_back(id);
        if (model_.At(id).parent != parent)
            Fail("tree", "node #" + std::to_string(id) + " is under #" + std::to_string(parent) + ", not #" +
                             std::to_string(model_.At(id).parent));
        if (node->Expanded() != model_.Expanded(id))
            Fail("tree", "node #" + std::to_string(id) + (node->Expanded() ? " expanded" : " collapsed"));
        if (updates_ == 0) {
            if (list->GetNodeByID(node->RecordIndex()) != node)
                Fail("records", "node #" + std::to_string(id) + " is not at its record " +
                                    std::to_string(node->RecordIndex()));
            const Variant tag = node->GetValue(2);
            if (valueless_.count(id) ? !tag.IsNull() : tag.IsNull() || tag.AsInteger() != id)
                Fail("records", "node #" + std::to_string(id) + " shows the values of #" + VarToStr(tag));
        }
    }
    if (count != model_.Count())
        Fail("tree", "the list has " + std::to_string(count) + " nodes, the model " + std::to_string(model_.Count()));
    if (updates_ == 0 && list->DataController()->GetRecordCount() != count)
        Fail("records", std::to_string(list->DataController()->GetRecordCount()) + " records for " +
                            std::to_string(count) + " nodes");
    for (auto& [parent, order] : kids) {
        std::vector<int> want = model_.At(parent).kids;
        if (sortKnown && (sortPoint_ || valuesSorted_ == parent)) {
            SortedOrder(want);
            if (order != want) {
                std::string a, b;
                for (int id : order) a += " #" + std::to_string(id) + "(" + keys_[id] + ")";
                for (int id : want) b += " #" + std::to_string(id);
                Fail("sort", "the children of #" + std::to_string(parent) + " are" + a + ", sorted" + b);
            }
            model_.At(parent).kids = order;
        } else if (sorted_) {
            // Between sorts (a move) the model takes the order the list keeps.
            std::vector<int> a = order, b = want;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b) Fail("tree", "the children of #" + std::to_string(parent) + " differ");
            model_.At(parent).kids = order;
        } else if (order != want) {
            Fail("tree", "the children of #" + std::to_string(parent) + " are in another order");
        }
    }
    if (successor && model_.VisibleIndex(successor) != placeBefore) pendingIndex_ = model_.VisibleIndex(successor);
}

void TheRandomProgrammer::CheckFocus()
{
    const int real = IdOf(list->FocusedNode());
    if (real != model_.focus)
        Fail("focus", "focused #" + std::to_string(real) + ", the ruling gives #" + std::to_string(model_.focus));
    if (!model_.focus && list->Controller()->EditingController()->IsEditing())
        Fail("editor", "an editor is open with no focused node");
}

// What a call does to the in-place editor, from the state before it:
// hiding and cancelling close it; ShowEdit opens it where an editor can
// show; a focus moved to another node closes it, unless AlwaysShowEditor
// keeps one on the focused node, which also reopens one on the node
// focused already; no node focused, no editor.
void TheRandomProgrammer::PlanEditor(const Step& s)
{
    handlerActed_ = editorAdopted_ = false;
    focusAtStep_ = model_.focus;
    columnAtStep_ = list->FocusedColumn();
    editorRule_ = EditorRule::kKeep;
    const auto focusing = [this](int id) {
        if (id && !model_.Visible(id)) return EditorRule::kKeep;
        if (!id) return EditorRule::kClose;
        if (alwaysShowEditor_) return EditorRule::kOpenIfCan;
        return id == model_.focus ? EditorRule::kKeep : EditorRule::kClose;
    };
    switch (s.op) {
    case kFocus: editorRule_ = focusing(Pick(s.a, true)); break;
    case kRefocus:
        editorRule_ = model_.focus ? focusing(model_.focus) : EditorRule::kKeep;
        if (s.b % 2 && editorRule_ == EditorRule::kKeep) editorRule_ = EditorRule::kClose;
        break;
    case kFocusNone: editorRule_ = focusing(0); break;
    case kFocusNewest:
        if (const int id = Newest(); id && (model_.Visible(id) || ShowsNewest(s)))
            editorRule_ = s.b % 2 == 0 || id != model_.focus ? (alwaysShowEditor_ ? EditorRule::kOpenIfCan
                                                                 : id == model_.focus ? EditorRule::kKeep : EditorRule::kClose)
                                                             : EditorRule::kKeep;
        break;
    case kUnfocus:
        if (const int id = Pick(s.a); id && id == model_.focus) editorRule_ = EditorRule::kClose;
        break;
    case kShowEdit: editorRule_ = EditorRule::kOpenIfCan; break;
    case kHideEdit:
    case kCancelEdit:
    case kClear: editorRule_ = EditorRule::kClose; break;
    case kDelete:
    case kDeleteChildren:
    case kDeleteSelection:
    case kDeleteAboveFocus:
    case kMove:
        // The list shows one again on the node the focus passes to, or after
        // the move, as it lays out.
        if (alwaysShowEditor_) editorRule_ = EditorRule::kUnknown;
        break;
    case kWait:  // a click on the focused cell shows its editor after a while
    case kFreeze:
    case kUnFreeze:
    case kBeginUpdate:
    case kEndUpdate: editorRule_ = EditorRule::kUnknown; break;
    default: break;
    }
}

// An editor shows on the focused node's cell of the focused column when the
// list has the input focus and lays out, no deletion waits to settle the
// focus, and the column can be edited.
bool TheRandomProgrammer::EditorCanShow() const
{
    if (!Live() || pending_ || !model_.focus || !model_.Visible(model_.focus)) return false;
    TcxTreeListColumn* column = list->FocusedColumn();
    return column && column != Column(2) && column->Visible() && list->OptionsData()->Editing();
}

void TheRandomProgrammer::JudgeEditor()
{
    if (editorAdopted_) return;
    if (updates_ > 0 || frozen_ > 0 || handlerActed_) {
        editor_ = Editor::kUnknown;
        return;
    }
    EditorRule rule = editorRule_;
    // A focus the call moved otherwise (a collapse hiding the focused node,
    // a deletion settling): as a focus moved by the program.
    if (rule == EditorRule::kKeep && model_.focus != focusAtStep_)
        rule = model_.focus && alwaysShowEditor_ ? EditorRule::kOpenIfCan : EditorRule::kClose;
    // A layout focuses a column for the focused node when none is.
    if (rule == EditorRule::kKeep && alwaysShowEditor_ && list->FocusedColumn() != columnAtStep_)
        rule = EditorRule::kOpenIfCan;
    switch (rule) {
    case EditorRule::kKeep: break;
    case EditorRule::kClose: editor_ = Editor::kClosed; break;
    case EditorRule::kOpenIfCan: editor_ = EditorCanShow() ? Editor::kOpen : Editor::kClosed; break;
    case EditorRule::kUnknown: editor_ = Editor::kUnknown; break;
    }
    if (editor_ == Editor::kUnknown) return;
    const bool open = list->Controller()->EditingController()->IsEditing();
    if (open != (editor_ == Editor::kOpen))
        Fail("editor", std::string(open ? "an editor is open" : "no editor is open") + " on #" +
                           std::to_string(model_.focus) + ", the model " + (open ? "closed it" : "opened one"));
    // Closed where AlwaysShowEditor wants one (hidden by the program): the
    // list shows it again at its next paint, which the model does not time.
    if (editor_ == Editor::kClosed && alwaysShowEditor_ && EditorCanShow()) editor_ = Editor::kUnknown;
}

// Whether a press may be the second of a double click: close to one of the
// last two presses of that button within the double-click time (the
// platform pairs them by window too, which the model leaves out).
bool TheRandomProgrammer::MaybeDoublePress(POINT at, bool right)
{
    const std::uint64_t now = quelvo::sys::NowMs();
    const int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    const bool maybe = std::any_of(presses_.begin(), presses_.end(), [&](const Press& p) {
        return p.right == right && now - p.time <= GetDoubleClickTime() && std::abs(at.x - p.at.x) <= cx &&
               std::abs(at.y - p.at.y) <= cy;
    });
    presses_.push_back(Press{at, now, right});
    if (presses_.size() > 2) presses_.erase(presses_.begin());
    return maybe;
}

void TheRandomProgrammer::CheckEvents()
{
    auto text = [](const std::vector<std::pair<int, int>>& events) {
        std::string out;
        for (const auto& [from, to] : events) out += " #" + std::to_string(from) + "->#" + std::to_string(to);
        return out.empty() ? std::string(" none") : out;
    };
    if (updates_ > 0 || bracketOpen_) {
        // A focused node deleted inside the update left no focus to change from.
        if (bracketStartFocus_ && !model_.Has(bracketStartFocus_)) bracketStartFocus_ = 0;
        // Inside an update the list may tell the changes when it ends: one
        // report at most for each change, in a chain from the focus the
        // update began with to the one it ends with.
        bracketChanges_ += static_cast<int>(expected_.size());
        expected_.clear();
        if (updates_ > 0) return;
        bracketOpen_ = false;
        int at = bracketStartFocus_;
        for (const auto& [from, to] : reported_) {
            // A handler may delete the node focused when the update began,
            // after the change from it was told.
            if (&from == &reported_.front().first && from == bracketOriginalFocus_ && !model_.Has(from)) at = from;
            if (from != at && !(from == 0 && !model_.Has(at)))
                Fail("events", "inside an update: reported" + text(reported_) + " from #" + std::to_string(at));
            at = to;
        }
        // A handler may delete the node the last change went to, with no row
        // left to take it: the focus ends at none.
        if (at != 0 && !model_.Has(at) && model_.focus == 0) at = 0;
        if (at != model_.focus || static_cast<int>(reported_.size()) > bracketChanges_)
            Fail("events", "an update from #" + std::to_string(bracketStartFocus_) + " to #" +
                               std::to_string(model_.focus) + " with " + std::to_string(bracketChanges_) +
                               " changes reported" + text(reported_));
        reported_.clear();
        return;
    }
    // A change told once the node it left went names none as that node.
    const auto same = [this](const std::pair<int, int>& told, const std::pair<int, int>& want) {
        return told == want || (told.first == 0 && told.second == want.second && !model_.Has(want.first));
    };
    if (reported_.size() != expected_.size() ||
        !std::equal(reported_.begin(), reported_.end(), expected_.begin(), same)) {
        Fail("events", "OnFocusedNodeChanged reported" + text(reported_) + ", expected" + text(expected_));
    }
    reported_.clear();
    expected_.clear();
}

void TheRandomProgrammer::CheckSelection()
{
    std::set<int> real;
    const int count = list->SelectionCount();
    for (int i = 0; i < count; ++i) {
        const int id = IdOf(list->Selections(i));
        if (!model_.Has(id)) Fail("selection", "selection names #" + std::to_string(id));
        if (!real.insert(id).second) Fail("selection", "selection names #" + std::to_string(id) + " twice");
    }
    std::set<int> want = model_.selection;
    if (!config_.multi) {
        want.clear();
        if (model_.focus) want.insert(model_.focus);
    }
    if (real != want) {
        std::string a, b;
        for (int id : real) a += " #" + std::to_string(id);
        for (int id : want) b += " #" + std::to_string(id);
        Fail("selection", "selected" + (a.empty() ? std::string(" none") : a) + ", the model" +
                              (b.empty() ? std::string(" none") : b));
    }
}

std::set<int> TheRandomProgrammer::ListSelection() const
{
    std::set<int> ids;
    for (int i = 0; i < list->SelectionCount(); ++i) ids.insert(IdOf(list->Selections(i)));
    return ids;
}

// A program showing the selection elsewhere hears of every change of it:
// the nodes selected at the last check that still stand, against those
// selected now, changed only with OnSelectionChanged told. Inside an update
// the list may tell at its end, so the update is judged as a whole.
void TheRandomProgrammer::CheckSelectionTold()
{
    if (updates_ > 0) return;
    const std::set<int> now = ListSelection();
    std::set<int> before;
    for (int id : selectionAtCheck_)
        if (model_.Has(id)) before.insert(id);
    if (before != now && selectionTold_ == 0) {
        std::string a, b;
        for (int id : before) a += " #" + std::to_string(id);
        for (int id : now) b += " #" + std::to_string(id);
        Fail("events", "the selection went from" + (a.empty() ? std::string(" none") : a) + " to" +
                           (b.empty() ? std::string(" none") : b) + " with no OnSelectionChanged");
    }
    selectionAtCheck_ = now;
    selectionTold_ = 0;
}

// ---- running apart, shrinking, reporting -----------------------------------------------------

namespace {

// The leak checker's report of what this run left behind. The font
// library keeps caches the checker cannot see, which are no finding.
std::optional<Finding> LeakFinding()
{
    if (!__lsan_do_recoverable_leak_check) return std::nullopt;
    char name[] = "/tmp/quelvo-model-leaks-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) return std::nullopt;
    const int saved = dup(2);
    dup2(file, 2);
    const int leaked = __lsan_do_recoverable_leak_check();
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(name);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(name);
    if (leaked == 0) return std::nullopt;
    std::size_t at = 0;
    for (std::size_t next; (at = report.find(" leak of ", at)) != std::string::npos; at = next) {
        next = report.find(" leak of ", at + 1);
        const std::string block = report.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find("libfontconfig") == std::string::npos)
            return Finding{"leak", "the sanitizer reports a leak:\n" + block.substr(0, 1500)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Finding> TheRandomProgrammer::PlayApart(const Config& config, const std::vector<Step>& steps, bool quiet)
{
    return quelvo::test::RunApart<Finding>(endSignals_, kRunSeconds, quiet, [&] {
        std::optional<Finding> finding = Play(config, steps, !quiet);
        if (!finding) finding = LeakFinding();
        return finding;
    });
}

std::vector<Step> TheRandomProgrammer::Shrink(const Config& config, std::vector<Step> steps, const Finding& finding,
                                              std::chrono::steady_clock::time_point deadline)
{
    return quelvo::test::ShrinkToKind(
        std::move(steps), finding, [&](const std::vector<Step>& candidate) { return PlayApart(config, candidate, true); },
        deadline);
}

void TheRandomProgrammer::Report(const std::string& label, const Config& config, const std::vector<Step>& steps,
                                 const Finding& finding)
{
    std::printf("FINDING %s (%s): %s\n", label.c_str(), finding.kind.c_str(), finding.text.c_str());
    std::printf("  list %s, %s%s%s; %zu calls (replayable):\nconfig %d %d %d %d\n",
                config.shown ? "shown" : "without a window", config.multi ? "multi-select" : "single select",
                config.low ? ", a few rows high" : "", config.hot ? ", hot tracking" : "", steps.size(), config.shown,
                config.multi, config.low, config.hot);
    for (const Step& s : steps) std::printf("%s\n", StepText(s).c_str());
    std::printf("  the calls as made:\n");
    std::fflush(stdout);
    PlayApart(config, steps, false);
}

bool TheRandomProgrammer::RunSeed(unsigned seed, int count, int shrinkSeconds)
{
    const Config config = ConfigOf(seed);
    const std::vector<Step> steps = StepsOf(seed, count);
    // QUELVO_MODEL_TRACE shows every call as made, to compare two runs of a seed.
    const char* trace = std::getenv("QUELVO_MODEL_TRACE");
    const std::optional<Finding> finding = PlayApart(config, steps, !(trace && *trace));
    if (!finding) return true;
    const std::vector<Step> shrunk =
        Shrink(config, steps, *finding, std::chrono::steady_clock::now() + std::chrono::seconds(shrinkSeconds));
    const std::optional<Finding> last = PlayApart(config, shrunk, true);
    Report("seed " + std::to_string(seed), config, shrunk, last ? *last : *finding);
    return false;
}

namespace {

// One call a line; a "config" line sets the list's settings. Lines that name
// no call (a finding's text, a comment) are passed over whole, so that the
// calls after them are still read.
std::vector<Step> ReadSteps(const std::string& file, Config& config)
{
    std::vector<Step> steps;
    const auto readConfig = [&](std::istringstream& words) {
        // The height came later: a line without it is a list of full height.
        int shown = 1, multi = 0, low = 0, hot = 0;
        words >> shown >> multi >> low >> hot;
        config = Config{shown != 0, multi != 0, low != 0, hot != 0};
    };
    quelvo::test::ReadStepLines(file, readConfig, [&](const std::string& word, std::istringstream& words) {
        const auto at = std::find_if(std::begin(kOpNames), std::end(kOpNames), [&](const char* n) { return word == n; });
        Step s;
        if (at == std::end(kOpNames) || !(words >> s.a >> s.b >> s.c)) return;
        s.op = static_cast<Op>(at - std::begin(kOpNames));
        steps.push_back(s);
    });
    return steps;
}

}  // namespace

// CI's share: fixed seeds, each with a fixed number of calls. The first
// finding ends the run, shrunk for a bounded time, so that it fails well
// within the test's time limit.
TEST_F(TheRandomProgrammer, RunsFixedSeeds)
{
    constexpr unsigned kSeeds = 20;
    constexpr int kSteps = 250;
    constexpr int kShrinkSeconds = 90;
    for (unsigned seed = 1; seed <= kSeeds; ++seed)
        if (!RunSeed(seed, kSteps, kShrinkSeconds)) return ADD_FAILURE() << "seed " << seed << " found a fault";
}

// QUELVO_MODEL_SECONDS: seeds from QUELVO_MODEL_SEED (default 1) on, for that
// long, each QUELVO_MODEL_STEPS calls (default 400); QUELVO_MODEL_REPLAY=FILE
// replays the calls a finding printed, and with QUELVO_MODEL_SHRINK=SECONDS
// shrinks them first to the shortest list that still shows the same kind.
TEST_F(TheRandomProgrammer, RunsAsLongAsAsked)
{
    if (const char* replay = std::getenv("QUELVO_MODEL_REPLAY")) {
        Config config;
        const std::vector<Step> steps = ReadSteps(replay, config);
        const char* trace = std::getenv("QUELVO_MODEL_TRACE");
        const std::optional<Finding> finding = PlayApart(config, steps, !(trace && *trace));
        EXPECT_FALSE(finding) << finding->text;
        if (!finding) return;
        const char* shrink = std::getenv("QUELVO_MODEL_SHRINK");
        if (!shrink || !*shrink) return Report(replay, config, steps, *finding);
        const std::vector<Step> shrunk =
            Shrink(config, steps, *finding, std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(shrink)));
        const std::optional<Finding> last = PlayApart(config, shrunk, true);
        Report(replay, config, shrunk, last ? *last : *finding);
        return;
    }
    const char* stepsText = std::getenv("QUELVO_MODEL_STEPS");
    const int steps = stepsText ? std::max(1, std::atoi(stepsText)) : 400;
    // QUELVO_MODEL_SEEDS="a b ..." runs those seeds only (a long run's
    // findings on other code), each finding shrunk for QUELVO_MODEL_SHRINK
    // seconds (none without it).
    if (const char* list = std::getenv("QUELVO_MODEL_SEEDS"); list && *list) {
        const char* shrink = std::getenv("QUELVO_MODEL_SHRINK");
        std::istringstream seeds(list);
        for (unsigned named = 0; seeds >> named;) {
            // QUELVO_MODEL_PRINT=1 prints the seed's calls as generated, a
            // file for findings/.
            if (const char* print = std::getenv("QUELVO_MODEL_PRINT"); print && *print == '1') {
                const Config config = ConfigOf(named);
                std::printf("# seed %u, %d calls\nconfig %d %d %d %d\n", named, steps, config.shown, config.multi, config.low,
                            config.hot);
                for (const Step& s : StepsOf(named, steps)) std::printf("%s\n", StepText(s).c_str());
            }
            const bool clean = RunSeed(named, steps, shrink ? std::atoi(shrink) : 0);
            std::printf("seed %u: %s\n", named, clean ? "clean" : "finding");
            std::fflush(stdout);
            EXPECT_TRUE(clean) << "seed " << named;
        }
        return;
    }
    const char* seconds = std::getenv("QUELVO_MODEL_SECONDS");
    if (!seconds) GTEST_SKIP() << "set QUELVO_MODEL_SECONDS to run";
    const char* first = std::getenv("QUELVO_MODEL_SEED");
    unsigned seed = first ? static_cast<unsigned>(std::strtoul(first, nullptr, 10)) : 1u;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::strtol(seconds, nullptr, 10));
    int runs = 0, findings = 0;
    for (; std::chrono::steady_clock::now() < end; ++seed, ++runs) {
        if (!RunSeed(seed, steps, 240)) ++findings;
        if (runs % 20 == 19) {
            std::printf("... seed %u, %d findings so far\n", seed, findings);
            std::fflush(stdout);
        }
    }
    std::printf("ran %d seeds (up to %u), %d findings\n", runs, seed - 1, findings);
    EXPECT_EQ(findings, 0);
}

// A fault that only a rare seed reaches stays guarded once found: each
// finding kept in findings/ (its calls, shrunk where the fault could be
// planted again, and its config line) replays clean.
class TheFindings : public TheRandomProgrammer {};

TEST_F(TheFindings, ReplayClean)
{
    const auto files = quelvo::test::FindingFiles(QUELVO_FINDINGS_DIR);
    ASSERT_FALSE(files.empty()) << "no *.calls in " << QUELVO_FINDINGS_DIR;
    for (const auto& file : files) {
        Config config;
        const std::vector<Step> steps = ReadSteps(file.string(), config);
        const std::optional<Finding> finding = PlayApart(config, steps, true);
        EXPECT_FALSE(finding) << file.filename().string() << ": " << finding->text;
    }
}
