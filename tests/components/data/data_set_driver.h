#pragma once
// The random programmer of the data-set controller: a seeded sequence of
// an application's calls, on the controller (view, editing, update
// brackets, smart refresh and SyncMode on and off) and on its data set
// (appending, inserting, editing and deleting records itself, also inside
// the controller's brackets and behind disabled controls), with key fields
// or without, each checked against a model written without
// the library (data_controller_model.h for the records, rows and groups;
// the focus and the data set's cursor predicted here).

#include "tests/common/ModelCalls.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace dsmodel {

enum class Kind {
    Edit, SetEditValue, Post, Cancel, Insert, Append, DeleteFocused, DeleteSelection,
    FocusRow, FocusRecord, GotoNext, GotoPrev,
    Sort, Group, ClearGrouping, Expand, FullExpand, FullCollapse, Criterion, FilterActive,
    MultiSelect, SelectRow, SelectAll, ClearSelection,
    SmartRefresh, BeginUpdate, EndUpdate,
    // The application's own changes through the data set.
    DsAppend, DsInsert, DsDelete, DsSet,
    // The application moves the data set's cursor (First, Last, Next,
    // Prior, Locate).
    DsMove,
    // The data-mode controller's SyncMode: off, the focus and the data
    // set's cursor go their own ways, and the controller edits nothing.
    SyncMode,
    // The application changes a record behind disabled controls and puts
    // the cursor back before enabling them.
    DsHidden,
    // The key fields, set before the first record (none: the controller
    // finds no record by its key).
    KeyFields,
    // The user types a letter into the text column's filter row and clears
    // it again, while a record is edited: the rows are laid out afresh.
    TypeFilter,
    // The application cancels the data set's pending change itself (the
    // controller's new record or edit).
    DsCancel,
};

struct Call {
    Kind kind = Kind::GotoNext;
    int a = 0;
    int b = 0;
    int c = 0;

    std::string Text() const;
    // False for a line that names no call.
    static bool Parse(const std::string& line, Call& call);
};

using Finding = quelvo::test::CallFinding;

// Calls the seeds never make (CI's fixed seeds leave out those whose
// findings wait for the library's mends; scripts/model makes them all).
extern std::vector<Kind> gLeftOut;

Finding RunCalls(const std::vector<Call>& calls, bool trace = false);
Finding Generate(std::uint64_t seed, int steps, std::vector<Call>& calls);
std::vector<Call> Shrink(std::vector<Call> calls, const Finding& finding, std::chrono::seconds budget);

struct Summary {
    int seeds = 0;
    long long calls = 0;
    std::vector<std::string> findings;
};

// Seeds from `first` on, `steps` calls each, until `seeds` seeds ran (when
// > 0) or the time is up.
Summary RunSeeds(std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out);

} // namespace dsmodel
