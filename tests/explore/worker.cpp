// A process of the random session's own: idle, or busy for a share of
// every tenth of a second so that its row shows some processor use;
// started with "exec PATH" it becomes PATH on SIGUSR2, as a launcher
// becomes the program it was started for. One thread, so that a couple of
// hundred of them cost the machine next to nothing. Started with "cN" in
// place of its share, it changes its share every second, through four
// steps from the N-th on: four such with N = 0 to 3 change their order by
// processor use every second.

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

// The share of a cycling worker in the second under way.
long CycleShare(long phase)
{
    constexpr long kShares[] = {60, 180, 320, 480};
    return kShares[(NowMicroseconds() / 1000000 + phase) % 4];
}

}  // namespace

// Arguments: [busy per mille | cN] [exec PATH]
int main(int argc, char** argv)
{
    const bool cycling = argc > 1 && argv[1][0] == 'c';
    const long phase = cycling ? std::strtol(argv[1] + 1, nullptr, 10) : 0;
    long busy = argc > 1 && !cycling ? std::strtol(argv[1], nullptr, 10) : 0;
    if (argc > 3 && std::strcmp(argv[2], "exec") == 0) {
        execPath = argv[3];
        struct sigaction run {};
        run.sa_handler = RunOther;
        sigemptyset(&run.sa_mask);
        sigaction(SIGUSR2, &run, nullptr);
    }
    if (busy <= 0 && !cycling)
        for (;;) ::pause();
    constexpr long kPeriod = 100000;
    volatile unsigned long sink = 0;
    for (;;) {
        const long start = NowMicroseconds();
        if (cycling) busy = CycleShare(phase);
        while (NowMicroseconds() - start < kPeriod * busy / 1000) sink = sink + 1;
        ::usleep(static_cast<useconds_t>(kPeriod - kPeriod * busy / 1000));
    }
}
