#include "tests/fuzz/cpu_limit.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quelvo::fuzz {

namespace {

// Written whole from the signal handler, which may not format.
char gMessage[160] = {};
int gMessageLength = 0;

void OnSlowInput(int)
{
    (void)!::write(STDERR_FILENO, gMessage, static_cast<size_t>(gMessageLength));
    std::abort();
}

}  // namespace

CpuLimit::CpuLimit(std::chrono::milliseconds limit) : limit_(limit)
{
    gMessageLength = std::snprintf(gMessage, sizeof gMessage,
                                   "==quelvo-fuzz== slow input: it used more than %lld ms of processor time\n",
                                   static_cast<long long>(limit.count()));
    struct sigaction action {};
    action.sa_handler = &OnSlowInput;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGXCPU, &action, nullptr);
    // The thread's own clock, and the signal to that thread: the stack
    // trace of the abort shows where the time went.
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGXCPU;
    event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which this C library does not name
    made_ = ::timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) == 0;
    if (!made_)
        std::fprintf(stderr, "==quelvo-fuzz== no processor-time limit: timer_create failed\n");
}

CpuLimit::~CpuLimit()
{
    if (made_)
        ::timer_delete(timer_);
}

void CpuLimit::Start()
{
    if (!made_)
        return;
    itimerspec spec{};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_);
    spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
    spec.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(limit_ - seconds).count());
    ::timer_settime(timer_, 0, &spec, nullptr);
}

void CpuLimit::Stop()
{
    if (!made_)
        return;
    const itimerspec off{};
    ::timer_settime(timer_, 0, &off, nullptr);
}

}  // namespace quelvo::fuzz
