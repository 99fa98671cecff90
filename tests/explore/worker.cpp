// A process of the random session's own: idle, or busy for a share of
// every tenth of a second so that its row shows some processor use;
// started with "exec PATH" it becomes PATH on SIGUSR2, as a launcher
// becomes the program it was started for. One thread, so that a couple of
// hundred of them cost the machine next to nothing.

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* execPath = nullptr;

void RunOther(int)
{
    char* argv[] = {const_cast<char*>(execPath), nullptr};
    ::execv(execPath, argv);
}

long NowMicroseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}

}  // namespace

// Arguments: [busy per mille] [exec PATH]
int main(int argc, char** argv)
{
    const long busy = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (argc > 3 && std::strcmp(argv[2], "exec") == 0) {
        execPath = argv[3];
        struct sigaction run {};
        run.sa_handler = RunOther;
        sigemptyset(&run.sa_mask);
        sigaction(SIGUSR2, &run, nullptr);
    }
    if (busy <= 0)
        for (;;) ::pause();
    constexpr long kPeriod = 100000;
    volatile unsigned long sink = 0;
    for (;;) {
        const long start = NowMicroseconds();
        while (NowMicroseconds() - start < kPeriod * busy / 1000) sink = sink + 1;
        ::usleep(static_cast<useconds_t>(kPeriod - kPeriod * busy / 1000));
    }
}
