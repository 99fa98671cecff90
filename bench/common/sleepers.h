#pragma once
// Sleeping child processes for the benchmarks that sample every process:
// a set that stays, and batches that come and go between two samples (as a
// build or a shell script makes them). A small spawner process of their
// own starts them (see ServeSpawner): a fork of a small process costs far
// less than starting a program thousands of times, and the children share
// the spawner's pages, not the benchmark's (its every write would
// otherwise copy one and flush the other processors' caches of it, as no
// real process next to the watcher does). The benchmark's main hands the
// spawner to ServeChildRole first. The children die with the spawner, and
// it with the benchmark.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quelvo::bench {

inline constexpr const char* kSpawnerArgument = "--sleeper-spawner";

// A request to the spawner: add that many children to those it has, or
// end the ones it has and start that many instead.
struct SpawnRequest {
    char kind = 'a';  // 'a' add, 'r' replace
    std::int32_t count = 0;
};

// A child's whole life: it sleeps until killed, or until the spawner
// goes. Only system calls, through functions the spawner bound before it
// started any: a child writes to no page it shares with the spawner but
// its stack's.
[[noreturn]] inline void SleepUntilKilled()
{
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    for (;;) syscall(SYS_pause);
}

inline int SleepUntilKilledClone(void*) { SleepUntilKilled(); }

// A fork without the C library's handlers around it (none of which a
// sleeper needs): 0 in the child.
inline pid_t BareFork()
{
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0));
}

// The stacks of the batch of children that share the spawner's memory,
// freed once they are reaped.
class CloneStacks {
public:
    static constexpr std::size_t kEach = 16 * 1024;
    explicit CloneStacks(int count) : size_(static_cast<std::size_t>(std::max(count, 0)) * kEach)
    {
        void* memory = size_ > 0 ? mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0)
                                 : MAP_FAILED;
        base_ = memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
    }
    ~CloneStacks()
    {
        if (base_ != nullptr) munmap(base_, size_);
    }
    CloneStacks(const CloneStacks&) = delete;
    CloneStacks& operator=(const CloneStacks&) = delete;
    // The top of the i-th stack; null when there is none.
    char* Top(int i) const { return base_ == nullptr ? nullptr : base_ + (static_cast<std::size_t>(i) + 1) * kEach; }

private:
    std::size_t size_ = 0;
    char* base_ = nullptr;
};

// In the spawner: serves requests until the benchmark goes; never returns.
// Children added stay, each with memory of its own, as the processes
// beside a watcher have. A batch that replaces the last one comes and goes
// every round: its children share the spawner's memory, so that starting
// and ending hundreds copies no page tables (a fork of each cost about a
// second a batch here); each is still a process of its own, read as any.
[[noreturn]] inline void ServeSpawner()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Binds syscall() here: each child would otherwise bind it on its first
    // call, writing to (and so copying) the page that holds its address.
    (void)syscall(SYS_getpid);
    std::vector<pid_t> children;
    std::vector<pid_t> batch;
    std::unique_ptr<CloneStacks> stacks;
    const auto end = [](std::vector<pid_t>& pids) {
        for (const pid_t pid : pids) kill(pid, SIGKILL);
        for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
        pids.clear();
    };
    SpawnRequest request;
    while (read(0, &request, sizeof(request)) == static_cast<ssize_t>(sizeof(request))) {
        if (request.kind == 'r') {
            end(batch);
            stacks = std::make_unique<CloneStacks>(request.count);
        }
        for (int i = 0; i < request.count; ++i) {
            if (request.kind == 'r') {
                char* const top = stacks->Top(i);
                const pid_t pid = top != nullptr ? clone(SleepUntilKilledClone, top, CLONE_VM | SIGCHLD, nullptr) : -1;
                if (pid > 0) batch.push_back(pid);
                continue;
            }
            const pid_t pid = BareFork();
            if (pid == 0) SleepUntilKilled();
            if (pid > 0) children.push_back(pid);
        }
        const char done = 'd';
        if (write(1, &done, 1) != 1) break;
    }
    // Reaped here: orphans would be left to the pid namespace's first
    // process, the benchmark, as zombies it lists.
    end(batch);
    end(children);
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
        // The program's own path rather than /proc/self/exe, which a
        // profiler running the benchmark would take for its own.
        char self[4096] = "/proc/self/exe";
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length > 0) self[length] = '\0';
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

    // Adds count children, each with memory of its own.
    void Start(int count) { Ask({'a', count}); }
    // Ends the batch the last call started and starts a batch of count
    // new ones, sharing the spawner's memory; the children Start added stay.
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
