/*
 * Turns numbers into text through std::to_chars, which ignores the locale. The functions with
 * units first scale the value, then round it to 12 significant digits.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace emulon::output {

std::string shortestText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    if (result.ec != std::errc()) return "nan";
    return std::string(text, result.ptr);
}

std::string integerText(long long value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

namespace {

// Rounds away the binary noise of a scaled value (0.1 * 1e3 is 100.00000000000001).
std::string scaledText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("nan");
}

}  // namespace

std::string voltsText(double volts) {
    // Zero is kept out of the mV branch and reads "0 V"; 0.2 gives "200 mV".
    if (volts != 0.0 && std::fabs(volts) < 1.0) return scaledText(volts * 1e3) + " mV";
    return scaledText(volts) + " V";
}

std::string secondsText(double seconds, const char* micro) {
    const double magnitude = std::fabs(seconds);
    if (magnitude >= 1.0 || magnitude == 0.0) return scaledText(seconds) + " s";
    if (magnitude >= 1e-3) return scaledText(seconds * 1e3) + " ms";
    if (magnitude >= 1e-6) return scaledText(seconds * 1e6) + " " + std::string(micro) + "s";
    // The smallest unit takes whatever remains, so 5e-10 s reads "0.5 ns".
    return scaledText(seconds * 1e9) + " ns";
}

}  // namespace emulon::output
