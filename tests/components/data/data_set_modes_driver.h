#pragma once
// The data-set controller's random programmer in its other modes: grid
// mode (the controller holds only the data set's window of records and
// moves, edits, appends and deletes through the data set) and master-detail
// (a master over customers, one detail level over their orders), the
// details finding their orders by keys or, in SQL mode, sharing a query
// opened for one customer at a time. Each call
// is checked against a model of its own, written without the library: the
// records stored, the window and rows shown, the focus, the data sets'
// cursors and the records each controller names as changed.

#include "tests/common/ModelCalls.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace dsmodes {

enum class Mode { Grid, Detail, SqlDetail };

enum class Kind {
    // Grid mode.
    GridMode, BufferCount, GotoFirst, GotoLast, GotoNext, GotoPrev, MoveBy, Scroll, FocusRow,
    Edit, SetEditValue, Post, Cancel, Append, Insert, DeleteFocused,
    DsAppend, DsSet, DsDelete, DsMove, FilterSelect,
    // Master-detail.
    FocusMaster, Expand, DetailFocus, DetailSet, DetailInsert, DetailDelete,
    MasterSet, DeleteMaster, OrdersAppend, MasterSmart, MasterInsert, DsCancel,
    // Master-detail in SQL mode (with DsMove, FocusMaster, Expand and the
    // detail calls): key navigation on or off first, a detail's control
    // taking the focus.
    KeyNav, DetailSetFocus,
    // Grid mode again: smart refresh on or off (it reads alone only once
    // every record is loaded).
    SmartRefresh,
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

Finding RunCalls(Mode mode, const std::vector<Call>& calls, bool trace = false);
Finding Generate(Mode mode, std::uint64_t seed, int steps, std::vector<Call>& calls);

struct Summary {
    int seeds = 0;
    long long calls = 0;
    std::vector<std::string> findings;
};

// Seeds from `first` on in one mode, `steps` calls each, until `seeds`
// seeds ran (when > 0) or the time is up; a finding is shrunk and printed.
Summary RunSeeds(Mode mode, std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out);

// The mode a replayed file starts in: its first line "grid", "detail" or
// "sql".
bool ParseMode(const std::string& line, Mode& mode);

} // namespace dsmodes
