/*
 * Turns the one argument left after GoogleTest has taken its flags, and the optional
 * EMULON_STRESS_FACTOR, into a single round count, then runs the registered tests. main stores the
 * product in gRounds before RUN_ALL_TESTS, so the tests read a settled value through
 * stressRounds(). A missing or malformed count ends the program with status 2 before any test
 * runs.
 */
#include "stress/stress_main.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emulon::testing {

namespace {

int gRounds = 1;

constexpr long long kMostRounds = 100000000;

// A whole number from 1 to kMostRounds, nothing around it; 0 for anything else.
long long positiveCount(const char* text) {
    long long value = 0;
    const char* end = text + std::strlen(text);
    // from_chars skips no leading space, and the stop check refuses a tail: "12x" stops at the x
    // and gives 0.
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value < 1 || value > kMostRounds) return 0;
    return value;
}

}  // namespace

int stressRounds() { return gRounds; }

}  // namespace emulon::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    using emulon::testing::positiveCount;
    const long long rounds = argc == 2 ? positiveCount(argv[1]) : 0;
    const char* factorText = std::getenv("EMULON_STRESS_FACTOR");
    const long long factor = factorText != nullptr && *factorText != '\0' ? positiveCount(factorText) : 1;
    // Each operand is at most 10^8, so the product is at most 10^16 and cannot overflow long long;
    // the limit then makes the cast to int exact.
    if (rounds == 0 || factor == 0 || rounds * factor > emulon::testing::kMostRounds) {
        std::fprintf(stderr,
                     "usage: %s ROUNDS (a whole number from 1); EMULON_STRESS_FACTOR, when set, is one too "
                     "and multiplies it\n",
                     argv[0]);
        return 2;
    }
    emulon::testing::gRounds = static_cast<int>(rounds * factor);
    return RUN_ALL_TESTS();
}
