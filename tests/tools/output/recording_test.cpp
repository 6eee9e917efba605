#include "recording.h"

#include <gtest/gtest.h>

#include <cmath>

namespace emulon::output {
namespace {

// Halves away from zero, exactly: x - trunc(x) is exact in double, where
// adding 0.5 first is not, and some runtimes' llround (mingw-w64's) does that.
long long roundHalfAway(double x) {
    const double whole = std::trunc(x);
    return static_cast<long long>(std::fabs(x - whole) >= 0.5 ? whole + std::copysign(1.0, x) : whole);
}

// Block times round each (sample + first) * step halves away from zero, as
// std::llround is meant to, also where adding 0.5 first would round wrongly.
TEST(BlockTimes, RoundHalvesAwayFromZero) {
    struct Case {
        std::size_t count;
        double step;
        int delayPercent;
    };
    const Case cases[] = {
        {4, 0.5, -50},                  // -1, -0.5, 0, 0.5
        {3, 0.49999999999999994, 0},    // just below a half
        {5, 2.5, -100},                 // odd and even halves, negative
        {3, 1e15 + 0.5, 0},             // the fraction near the end of double precision
        {2, 9007199254740993.0, 100},   // past 2^53, whole already
    };
    for (const Case& c : cases) {
        Recording recording;
        setBlockTimes(recording, c.count, c.step, c.delayPercent);
        const double first = c.delayPercent * static_cast<double>(c.count) / 100.0;
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(recording.time(i), roundHalfAway((static_cast<double>(i) + first) * c.step))
                << "step " << c.step << " sample " << i;
        EXPECT_EQ(recording.triggerSample, roundHalfAway(-first));
    }
}

}  // namespace
}  // namespace emulon::output
