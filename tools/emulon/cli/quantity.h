// Numbers with SI prefixes and an optional unit symbol: "10k", "1kHz",
// "200mV", "-0.5V", "1ms", "2.5us".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace emulon::cli {

// The value of text in the base unit: a decimal number, then optionally one
// prefix of f p n u m k M G (µ for u too), then optionally unit. "m" is milli
// and "M" mega. A time in seconds ("s") may also be given in min or h. Any
// other text, or a unit other than the one named, gives none.
std::optional<double> parseQuantity(std::string_view text, std::string_view unit);

// A quantity that, multiplied by scale (1e3 to count milliseconds of a time in
// seconds), must be a whole number within [low, high].
std::optional<int64_t> parseWholeQuantity(std::string_view text, std::string_view unit, int64_t low, int64_t high,
                                          double scale = 1.0);

}  // namespace emulon::cli
