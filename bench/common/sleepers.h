#pragma once
// Sleeping child processes for the benchmarks that sample every process:
// a set that stays, and batches that come and go between two samples (as a
// build or a shell script makes them). A small spawner process of their
// own forks them: a fork of a small process costs far less than starting
// a program thousands of times, and the children share the spawner's
// pages, not the benchmark's (its every write would otherwise copy one and
// flush the other processors' caches of it, as no real process next to the
// watcher does). The benchmark's main hands the spawner to ServeChildRole
// first. The children die with the spawner, and it with the benchmark.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quelvo::bench {

inline constexpr const char* kSpawnerArgument = "--sleeper-spawner";

// A request to the spawner: add that many children to those it has, or
// end the ones it has and start that many instead.
struct SpawnRequest {
    char kind = 'a';  // 'a' add, 'r' replace
    std::int32_t count = 0;
};

// In the spawner: serves requests until the benchmark goes; never returns.
[[noreturn]] inline void ServeSpawner()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<pid_t> children;
    SpawnRequest request;
    while (read(0, &request, sizeof(request)) == static_cast<ssize_t>(sizeof(request))) {
        if (request.kind == 'r') {
            for (const pid_t pid : children) kill(pid, SIGKILL);
            for (const pid_t pid : children) waitpid(pid, nullptr, 0);
            children.clear();
        }
        for (int i = 0; i < request.count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;) pause();
            }
            if (pid > 0) children.push_back(pid);
        }
        const char done = 'd';
        if (write(1, &done, 1) != 1) break;
    }
    // Reaped here: orphans would be left to the pid namespace's first
    // process, the benchmark, as zombies it lists.
    for (const pid_t pid : children) kill(pid, SIGKILL);
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    _exit(0);
}

// In the spawner (started by SleepingChildren): serves it and never
// returns. Returns at once in the benchmark itself.
inline void ServeChildRole(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kSpawnerArgument) == 0) ServeSpawner();
}

// Sleeping children, killed and reaped when the owner goes.
class SleepingChildren {
public:
    SleepingChildren()
    {
        int requests[2] = {-1, -1};
        int answers[2] = {-1, -1};
        if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, requests[0], 0);
        posix_spawn_file_actions_adddup2(&actions, answers[1], 1);
        char self[] = "/proc/self/exe";
        char role[64];
        std::strncpy(role, kSpawnerArgument, sizeof(role) - 1);
        role[sizeof(role) - 1] = '\0';
        char* const argv[] = {self, role, nullptr};
        if (posix_spawn(&spawner_, self, &actions, nullptr, argv, environ) != 0) spawner_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(requests[0]);
        close(answers[1]);
        requests_ = requests[1];
        answers_ = answers[0];
    }
    // The spawner ends its children and itself once its requests end.
    ~SleepingChildren()
    {
        close(requests_);
        if (spawner_ > 0) waitpid(spawner_, nullptr, 0);
        close(answers_);
    }
    SleepingChildren(const SleepingChildren&) = delete;
    SleepingChildren& operator=(const SleepingChildren&) = delete;

    // Adds count children.
    void Start(int count) { Ask({'a', count}); }
    // Ends the children started so far and starts count new ones.
    void Replace(int count) { Ask({'r', count}); }

private:
    void Ask(SpawnRequest request)
    {
        char done = 0;
        if (write(requests_, &request, sizeof(request)) == static_cast<ssize_t>(sizeof(request)))
            (void)!read(answers_, &done, 1);
    }

    pid_t spawner_ = -1;
    int requests_ = -1;
    int answers_ = -1;
};

inline int RunningProcesses()
{
    int count = 0;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') ++count;
    closedir(dir);
    return count;
}

// Sleeping children that bring the machine to about the given total.
inline void FillTo(SleepingChildren& children, int total)
{
    const int running = RunningProcesses();
    if (running < total) children.Start(total - running);
}

// The processes that came and went since the last call: the previous
// batch ends (killed and reaped), a new one starts. Meant to run untimed.
class Churn {
public:
    explicit Churn(int size) : size_(size) {}
    void Next() { batch_.Replace(size_); }
    int Size() const { return size_; }

private:
    int size_;
    SleepingChildren batch_;
};

}  // namespace quelvo::bench
