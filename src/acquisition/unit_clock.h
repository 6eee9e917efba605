// The unit's own time: the tick counter, run `rate` times as fast from the
// moment the rate was set (the open). Everything the unit measures in
// milliseconds reads it; the call trace keeps the real tick.
#pragma once

#include <cstdint>

#include "platform/tick.h"

namespace emulon {

class UnitClock {
public:
    // From now on the unit's time runs rate (above 0) times as fast as real time.
    void setRate(double rate) {
        rate_ = rate;
        startTick_ = platform::tickCount();
        startMicroseconds_ = platform::tickCountMicroseconds();
    }
    double rate() const { return rate_; }
    // The unit's time 0: its tick when the rate was set.
    uint32_t startTick() const { return startTick_; }

    // The unit's tick: at rate 1 the real one itself. Other rates count real
    // time in microseconds, so that a fast unit's millisecond is not rounded
    // to a real one. It wraps as the real tick does, so the same tick
    // arithmetic holds.
    uint32_t now() const {
        if (rate_ == 1.0) return platform::tickCount();
        const uint64_t nowMicroseconds = platform::tickCountMicroseconds();
        // A test's tick counter wraps at 2^32 ms, and its microseconds with it.
        constexpr uint64_t kTickWrapMicroseconds = (uint64_t{1} << 32) * 1000u;
        const uint64_t elapsed = nowMicroseconds >= startMicroseconds_
                                     ? nowMicroseconds - startMicroseconds_
                                     : nowMicroseconds + kTickWrapMicroseconds - startMicroseconds_;
        const double elapsedMs = static_cast<double>(elapsed) / 1000.0 * rate_;
        return startTick_ + static_cast<uint32_t>(static_cast<uint64_t>(elapsedMs));
    }

private:
    double rate_ = 1.0;
    uint32_t startTick_ = 0;
    uint64_t startMicroseconds_ = 0;
};

}  // namespace emulon
