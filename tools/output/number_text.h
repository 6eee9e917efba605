// Numbers as text in the classic form ('.' decimal mark), whatever the locale.
#pragma once

#include <string>

namespace emulon::output {

// The shortest text that reads back as the same double.
std::string shortestText(double value);
std::string integerText(long long value);

// "2 V", "200 mV": volts in V, or mV below 1 V.
std::string voltsText(double volts);

// "1.28 ms", "500 us": seconds in the largest of s, ms, us, ns that keeps the
// number at least 1. micro is the prefix to use for micro ("u" or "µ").
std::string secondsText(double seconds, const char* micro = "u");

}  // namespace emulon::output
