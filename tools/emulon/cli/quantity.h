// Numbers with SI prefixes and an optional unit symbol: "10k", "1kHz",
// "200mV", "-0.5V", "1ms", "2.5us".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// Why parseWholeQuantity gives none for text: what a whole value came to and
// that it is outside [low, high], else that it is not a whole number (of
// counted, when named) in that range. "'20k' is 20000, outside 1 to 32767".
std::string wholeQuantityProblem(std::string_view text, std::string_view unit, int64_t low, int64_t high,
                                 double scale = 1.0, const std::string& counted = "");

}  // namespace emulon::cli
