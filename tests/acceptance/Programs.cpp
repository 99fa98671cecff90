/*
 * Starts, watches and stops the programs under test by process id, and gathers what their
 * sanitizers report. A child from Spawn must be reaped once, either by Ended, which polls without
 * blocking, or by Stop, which signals and waits. SanitizerEnvironment and SanitizerReports belong
 * together: both need the same prefix, and the reports also need the file Spawn was given for
 * output.
 */
#include "tests/acceptance/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/acceptance/Desktop.h"
#include "tests/common/live.h"

namespace acceptance {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& folder, const std::string& output)
{
    // These pointers borrow from the caller's strings and are built before the fork, so the child
    // needs only system calls up to execve.
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    const pid_t pid = ::fork();
    // The parent leaves here, also with -1 when the fork failed; Stop ignores that value.
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    // Opened before chdir, so a relative path still counts from the test's own folder. O_APPEND
    // lets several programs share one file without overwriting each other.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null >= 0) ::dup2(null, 0);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    // Ended reports 126 for a folder that can't be entered and 127 for a program that can't be
    // executed.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
}

std::vector<pid_t> ProcessesOf(const std::string& program) { return quelvo::test::live::ProcessesRunning(program); }

bool Alive(pid_t pid) { return quelvo::test::live::Alive(pid); }

int NiceOf(pid_t pid)
{
    const std::string nice =
        quelvo::test::live::StatField(quelvo::test::live::StatFields("/proc/" + std::to_string(pid) + "/stat"), 19);
    // -100 lies outside the nice range of -20 to 19, so it can't be mistaken for a real value.
    return nice.empty() ? -100 : std::stoi(nice);
}

bool Ended(pid_t child, int* code)
{
    int status = 0;
    // A successful wait reaps the child, so true comes once; a later call for the same pid gives
    // false.
    if (::waitpid(child, &status, WNOHANG) != child) return false;
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

namespace {

std::string OptionsOr(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

// A line of a sanitizer's report on standard error: UBSan's own, or one of
// the others' when a program lost its log_path on the way.
bool SanitizerLine(const std::string& line)
{
    for (const char* mark : {"runtime error: ", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "WARNING: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer",
                             "AddressSanitizer:DEADLYSIGNAL"})
        if (line.find(mark) != std::string::npos) return true;
    return false;
}

// Enough of a report to find its cause.
std::string Capped(const std::string& text)
{
    constexpr std::size_t kMost = 8000;
    return text.size() <= kMost ? text : text.substr(0, kMost) + "\n[...]\n";
}

}  // namespace

std::vector<std::string> SanitizerEnvironment(const std::string& prefix)
{
    return {
        "ASAN_OPTIONS=" + OptionsOr("ASAN_OPTIONS", "detect_leaks=1") + ":log_path=" + prefix,
        "UBSAN_OPTIONS=" + OptionsOr("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"),
        "LSAN_OPTIONS=" + OptionsOr("LSAN_OPTIONS", ""),
    };
}

std::string SanitizerReports(const std::string& prefix, const std::string& output)
{
    std::string reports;
    const fs::path base(prefix);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(base.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // The dot keeps longer names out: prefix "san" takes "san.123" but not "sanity.123".
        if (name.rfind(base.filename().string() + ".", 0) != 0) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (!text.empty()) reports += "---- " + entry.path().string() + "\n" + Capped(text);
    }
    std::ifstream in(output);
    std::string lines;
    bool inReport = false;
    for (std::string line; std::getline(in, line);) {
        // A report's stack follows it, each frame indented.
        inReport = SanitizerLine(line) || (inReport && line.rfind("    #", 0) == 0);
        if (inReport) lines += line + "\n";
    }
    if (!lines.empty()) reports += "---- " + output + "\n" + Capped(lines);
    return reports;
}

void Stop(pid_t pid, std::chrono::milliseconds limit)
{
    // To kill, 0 means the caller's own process group and -1 every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    bool child = true;
    const auto gone = [&] {
        if (child) {
            // Gives 0 while the child runs and -1 when pid is no child to wait for; from then on
            // Alive decides.
            const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
            if (reaped == pid) return true;
            if (reaped == 0) return false;
            child = false;  // started by another program
        }
        return !Alive(pid);
    };
    if (WaitFor(gone, limit)) return;
    ::kill(pid, SIGKILL);
    if (child) ::waitpid(pid, nullptr, 0);
    else WaitFor([&] { return !Alive(pid); }, 5s);
}

}  // namespace acceptance
