#pragma once
// Running a random programmer's steps in a child process, so that a crash,
// a hang or a sanitizer report is a finding like any other, and ending that
// child when the programmer itself is ended.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvo::test {

// Between Honour and Restore, SIGTERM, SIGINT and SIGHUP end the child
// running (RunApart), then this process as the signal would have. One
// ignored from the start (nohup) stays ignored, but SIGTERM.
class EndSignals {
public:
    EndSignals() = default;
    ~EndSignals() { Restore(); }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    void Honour()
    {
        struct sigaction ending{};
        ending.sa_handler = EndWithTheRun;
        sigemptyset(&ending.sa_mask);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction saved{};
            if (sigaction(signal, nullptr, &saved) != 0 || (signal != SIGTERM && saved.sa_handler == SIG_IGN)) continue;
            sigaction(signal, &ending, nullptr);
            saved_.emplace_back(signal, saved);
        }
    }
    void Restore()
    {
        for (const auto& [signal, saved] : saved_) sigaction(signal, &saved, nullptr);
        saved_.clear();
    }
    // In the child: the signals act as they would by default.
    void DefaultInChild() const
    {
        for (const auto& [signal, saved] : saved_) std::signal(signal, SIG_DFL);
    }

    static inline volatile sig_atomic_t runningChild = 0;

private:
    static void EndWithTheRun(int signal)
    {
        if (const pid_t child = runningChild; child > 0) kill(child, SIGKILL);
        std::signal(signal, SIG_DFL);
        raise(signal);
    }

    std::vector<std::pair<int, struct sigaction>> saved_;
};

// Runs `play` (which answers a finding, if any) in a child process, its
// output thrown away when `quiet`. A run that outlasts `seconds` is ended
// and found, as is one that ends without a word (a sanitizer report or a
// crash). Finding: an aggregate of kind, text and step.
template <typename Finding, typename Play>
std::optional<Finding> RunApart(const EndSignals& signals, unsigned seconds, bool quiet, Play play)
{
    int channel[2];
    if (pipe(channel) != 0) return Finding{"harness", "no pipe"};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        signals.DefaultInChild();
        alarm(seconds);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::optional<Finding> finding = play();
        const std::string out =
            finding ? finding->kind + "\n" + std::to_string(finding->step) + "\n" + finding->text : std::string("ok\n");
        std::fflush(stdout);
        if (write(channel[1], out.data(), out.size()) < 0) _exit(3);
        _exit(0);
    }
    close(channel[1]);
    EndSignals::runningChild = child;
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EndSignals::runningChild = 0;
    if (out.empty()) {
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            return Finding{"hang", "the run did not end within " + std::to_string(seconds) + " s"};
        const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "exit " + std::to_string(WEXITSTATUS(status));
        return Finding{"crash", "the run ended without a word (" + how + "): a sanitizer report or a crash"};
    }
    if (out == "ok\n") return std::nullopt;
    const std::size_t line = out.find('\n');
    const std::size_t second = out.find('\n', line + 1);
    return Finding{out.substr(0, line), out.substr(second + 1), std::atoi(out.substr(line + 1).c_str())};
}

}  // namespace quelvo::test
