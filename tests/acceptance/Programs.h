#pragma once
// Processes as another program sees them: started with an environment of
// the test's choosing, found by their program file in /proc, their nice
// value read from /proc, and stopped by their id.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace acceptance {

// Starts a program with exactly the given environment ("NAME=value"), in a
// folder, its output and errors appended to a file; dies with the test.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& folder = "/", const std::string& output = "/dev/null");

// Running processes whose program file is this path.
std::vector<pid_t> ProcessesOf(const std::string& program);

// Whether a process exists and has not ended (a zombie has).
bool Alive(pid_t pid);

// The nice value of a process's main thread; -100 when it is gone.
int NiceOf(pid_t pid);

// Asks a process to end (SIGTERM), kills it after the limit, and reaps it
// when it is a child of the test.
void Stop(pid_t pid, std::chrono::milliseconds limit);

// Whether a child of the test has ended; its exit code (128 + signal for a
// signal) in *code.
bool Ended(pid_t child, int* code = nullptr);

// Sanitizer-built programs write their reports where another program can
// read them. AddressSanitizer and its leak checker write to files of
// their own, <prefix>.<pid> (log_path); UBSan, a run-time library of its
// own beside AddressSanitizer, ignores log_path and writes to standard
// error only. The environment entries ("NAME=value") that ask for that,
// kept on top of the sanitizer options the test itself runs with.
std::vector<std::string> SanitizerEnvironment(const std::string& prefix);

// Every report such programs wrote: the files under the prefix and the
// sanitizer lines of a file that took their standard error (with the
// stack lines after them); empty when there is none.
std::string SanitizerReports(const std::string& prefix, const std::string& output);

}  // namespace acceptance
