#pragma once
// The one start-up and shut-down of the whole component library: every unit
// in dependency order, ended in the reverse order. Counted as the units' own
// starts are: a second start only counts, the last end really ends. Programs,
// tests and benches start the library through this and nothing else.

void cxLibraryInitialize();
void cxLibraryFinalize();
// How many starts are not yet ended.
int cxLibraryStarts();

// The library started for the life of a scope (a program's run, a test).
class TcxLibraryStart {
public:
    TcxLibraryStart() { cxLibraryInitialize(); }
    ~TcxLibraryStart() { cxLibraryFinalize(); }
    TcxLibraryStart(const TcxLibraryStart&) = delete;
    TcxLibraryStart& operator=(const TcxLibraryStart&) = delete;
};
