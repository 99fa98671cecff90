#pragma once
// The random programmer of the data controller: a seeded sequence of
// public calls on a controller, each checked against the reference model
// (data_controller_model.h) as soon as no update bracket is open.

#include "tests/common/ModelCalls.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace dcmodel {

enum class Kind {
    AppendRecord, InsertRecord, DeleteRecord, SetRecordCount, SetValue, Refresh,
    Edit, SetEditValue, Post, Cancel, Insert, Append,
    Sort, ClearSorting, Group, ClearGrouping, Expand, FullExpand, FullCollapse,
    Criterion, FilterActive, NullIgnore,
    FocusRow, FocusRecord, MultiSelect, SelectRow, SelectRows, SelectAll, ClearSelection,
    DeleteFocused, DeleteSelection, BeginUpdate, EndUpdate,
    // Provider and data-set modes: the application changes its source's
    // records itself (and reports it, in provider mode).
    SourceAppend, SourceInsert, SourceDelete, SourceSet,
    // Only as the first call: the mode the controller runs in (a); in
    // provider mode, b 1 gives a source that appends what it is asked to
    // insert, b 2 one that also leaves those records unreported.
    UseMode,
    // The controller's options become the set a (bits by option).
    Options,
    // The application's own handler of event a does b from inside it
    // (a -1 removes every handler).
    Handler,
    // The application's handler of event a frees the whole controller
    // (its owner closing) from inside call b (on row or record c); the
    // programmer goes on with a fresh one.
    FreeOwner,
};

// Where the records live: the controller's own storage, an application's
// custom data source (provider mode), or a data set the application changes
// itself (the data-set controller, all records loaded).
enum class Mode { Storage, Provider, DataSet };
// A seed runs in one mode: even seeds storage, a quarter of them the data
// set, the other odd ones provider mode.
inline Mode ModeOfSeed(std::uint64_t seed)
{
    return seed % 2 == 0 ? Mode::Storage : (seed % 4 == 3 ? Mode::DataSet : Mode::Provider);
}
const char* ModeName(Mode mode);

struct Call {
    Kind kind = Kind::Refresh;
    int a = 0;
    int b = 0;
    int c = 0;

    std::string Text() const;
    // False for a line that names no call.
    static bool Parse(const std::string& line, Call& call);
};

using Finding = quelvo::test::CallFinding;

// Whether calls that need the focus or the rows are made inside brackets
// (they act on the records as they are); else they wait for its end.
extern bool gCallsInBrackets;
// Whether the options change and the application's handlers act.
extern bool gOptionsAndHandlers;

// Runs the calls on a fresh controller (in the mode of a leading UseMode
// call, else its own storage); the first finding, if any.
Finding RunCalls(const std::vector<Call>& calls, bool trace = false);

// Generates `steps` calls from the seed, running them as they are made;
// stops at the first finding. `calls` receives what was run.
Finding Generate(std::uint64_t seed, int steps, std::vector<Call>& calls);

// The shortest list found, within the time given, that still gives a
// finding of the same check.
std::vector<Call> Shrink(std::vector<Call> calls, const Finding& finding, std::chrono::seconds budget);

struct Summary {
    int seeds = 0;
    long long calls = 0;
    std::vector<std::string> findings;  // each with its seed and shortest calls
};

// Seeds from `first` on, `steps` calls each (`dataSetSteps` for a data-set
// seed, when > 0: its calls cost more), until `seeds` seeds ran (when > 0)
// or the time is up.
// Seeds in `outOfBrackets` make no call inside brackets that needs the
// rows or the focus, whatever gCallsInBrackets says.
Summary RunSeeds(std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out,
                 int dataSetSteps = 0, const std::set<std::uint64_t>& outOfBrackets = {});

} // namespace dcmodel
