#include "platform/system/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/fd_io.h"
#include "platform/system/unique_fd.h"
#include "platform/system/winerror.h"

namespace quelvo::sys {
namespace {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    return WriteFully(fd, data, size) == size;
}

bool MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = UniqueFd(fds[0]);
    writeEnd = UniqueFd(fds[1]);
    return true;
}

}  // namespace

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ESRCH: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    default: return ERROR_INVALID_FUNCTION;
    }
}

std::string FindOnPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t cut = rest.find(':');
        const std::string_view folder = rest.substr(0, cut);
        std::string candidate;
        candidate.reserve(folder.size() + name.size() + 2);
        candidate.append(folder.empty() ? std::string_view(".") : folder);
        candidate += '/';
        candidate += name;
        struct stat st{};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (cut == std::string_view::npos) return {};
        rest.remove_prefix(cut + 1);
    }
}

namespace {

// The pipes between the caller and the processes it starts.
struct SpawnPipes {
    UniqueFd pidRead, pidWrite;
    UniqueFd errorRead, errorWrite;
    UniqueFd endedRead, endedWrite;
};

// In the program's own process, after fork: never returns.
[[noreturn]] void StartProgram(const char* program, char* const* argv, const char* folder, int errorFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
#ifdef SYS_close_range
    // Descriptors of ours (locks among them) must not live on in the
    // program started.
    syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
    int error = 0;
    if (folder != nullptr && chdir(folder) != 0) {
        error = errno;
    } else {
        execv(program, argv);
        error = errno;
    }
    WriteAll(errorFd, &error, sizeof(error));
    _exit(127);
}

// The keeper: starts the program, reports its pid, waits for it and writes
// its wait status. Signals stay blocked, so that nothing meant for the
// caller's process group ends it before the program ends.
[[noreturn]] void KeepProgram(const char* program, char* const* argv, const char* folder, SpawnPipes& p)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    const pid_t child = fork();
    if (child == 0) StartProgram(program, argv, folder, p.errorWrite.Get());
    WriteAll(p.pidWrite.Get(), &child, sizeof(child));
    // The caller reads the start's outcome until every write end is closed.
    close(p.pidWrite.Get());
    close(p.errorWrite.Get());
    if (child < 0) _exit(1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) _exit(1);
    }
    WriteAll(p.endedWrite.Get(), &status, sizeof(status));
    _exit(0);
}

DWORD Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
            pid_t& pid, UniqueFd* ended)
{
    // Everything the children need is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    const std::string firstArgument = arguments.empty() ? program : arguments.front();
    argv.push_back(const_cast<char*>(firstArgument.c_str()));
    for (std::size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);
    const char* folder = directory.empty() ? nullptr : directory.c_str();

    SpawnPipes p;
    if (!MakePipe(p.pidRead, p.pidWrite) || !MakePipe(p.errorRead, p.errorWrite)) return ErrorFromErrno(errno);
    if (ended != nullptr && !MakePipe(p.endedRead, p.endedWrite)) return ErrorFromErrno(errno);

    // A short-lived middle process, so that what it starts is adopted by
    // init and never stays a zombie of ours.
    const pid_t middle = fork();
    if (middle < 0) return ErrorFromErrno(errno);
    if (middle == 0) {
        const pid_t started = fork();
        if (started == 0) {
            if (ended != nullptr) KeepProgram(program.c_str(), argv.data(), folder, p);
            StartProgram(program.c_str(), argv.data(), folder, p.errorWrite.Get());
        }
        if (ended == nullptr) WriteAll(p.pidWrite.Get(), &started, sizeof(started));
        _exit(started < 0 ? 1 : 0);
    }

    p.pidWrite.Reset();
    p.errorWrite.Reset();
    p.endedWrite.Reset();
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t child = -1;
    if (ReadFully(p.pidRead.Get(), &child, sizeof(child)) != sizeof(child) || child <= 0) return ERROR_NOT_ENOUGH_MEMORY;
    int error = 0;
    if (ReadFully(p.errorRead.Get(), &error, sizeof(error)) == sizeof(error)) return ErrorFromErrno(error);
    pid = child;
    if (ended != nullptr) *ended = std::move(p.endedRead);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory, pid_t& pid)
{
    return Spawn(program, arguments, directory, pid, nullptr);
}

DWORD SpawnWatched(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory, pid_t& pid, UniqueFd& ended)
{
    return Spawn(program, arguments, directory, pid, &ended);
}

}  // namespace quelvo::sys
