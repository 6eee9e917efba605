// A call that returns late, as over a slow link: it waits out its delay on
// the caller's thread before it returns, and tells the trace how long.
#pragma once

#include <cstdint>

namespace emulon::scenario {

// The real tick at which a call begins.
uint32_t callStartTick() noexcept;
// Waits until ms real milliseconds have passed since start (0: returns at
// once), and notes the delay for the call's trace line.
void returnNoEarlier(uint32_t start, double ms) noexcept;

// As both, for a call that learns its delay on the way: waits when it ends.
class DelayedReturn {
public:
    DelayedReturn() noexcept : start_(callStartTick()) {}
    ~DelayedReturn() { returnNoEarlier(start_, ms_); }
    DelayedReturn(const DelayedReturn&) = delete;
    DelayedReturn& operator=(const DelayedReturn&) = delete;

    // The call returns no earlier than ms real milliseconds after it began.
    void delayBy(double ms) noexcept {
        if (ms > ms_) ms_ = ms;
    }

private:
    uint32_t start_;
    double ms_ = 0.0;
};

// The delay of the calling thread's latest delayed call, in ms, once; 0 when
// it had none. The trace adds it to that call's line.
uint32_t takeDelayedMs() noexcept;

}  // namespace emulon::scenario
