// The stress programs' shared main: the number of rounds (cycles) a suite
// runs is the count its test registration passes, times the factor in
// EMULON_STRESS_FACTOR, which `make stress` sets to run the suites longer.
#pragma once

namespace emulon::testing {

int stressRounds();

}  // namespace emulon::testing
