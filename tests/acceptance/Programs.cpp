#include "tests/acceptance/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null >= 0) ::dup2(null, 0);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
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
    return nice.empty() ? -100 : std::stoi(nice);
}

bool Ended(pid_t child, int* code)
{
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != child) return false;
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void Stop(pid_t pid, std::chrono::milliseconds limit)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    bool child = true;
    const auto gone = [&] {
        if (child) {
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
