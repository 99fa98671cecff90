#pragma once
// A limit on the processor time one input of a fuzz target may use. The
// wall clock says little on a loaded machine, where an input of a few
// milliseconds may wait seconds for a processor; an input is slow only by
// the processor time its own thread used.

#include <chrono>
#include <ctime>

namespace quelvo::fuzz {

class CpuLimit {
public:
    // Once the thread that starts the limit has used more than `limit` of
    // processor time between Start and Stop, it is stopped where it is:
    // standard error says so and the process aborts, which a fuzzer takes
    // for a fault and saves the input of.
    explicit CpuLimit(std::chrono::milliseconds limit);
    ~CpuLimit();
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;

    void Start();
    void Stop();

private:
    std::chrono::milliseconds limit_;
    timer_t timer_{};
    bool made_ = false;
};

}  // namespace quelvo::fuzz
