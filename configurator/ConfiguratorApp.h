#pragma once
// The configuration program's start-up.

namespace quelvo::configurator {

// The whole program: the engine first (without the process-status
// libraries it ends the program with 1 before any window exists), the
// runtime folder (one refused ends it with 1 too, saying why), the
// libraries, the window and its message loop. Returns the program's result.
int RunConfigurator();

}  // namespace quelvo::configurator
