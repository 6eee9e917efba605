/*
 * Words a signal's refusal using the same three predicates that signalAllowed combines, so the
 * text is empty exactly when that test passes.
 */
#include "signal/signal_limits.h"

#include <charconv>

namespace emulon {

namespace {
// The shortest text that reads back as the same value.
template <typename Number>
std::string shortest(Number value) {
    // The longest shortest-form double takes 24 characters, so the conversion cannot run out of
    // room and its error code goes unread.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
}  // namespace

std::string signalRefusal(float frequency, float amplitude, float offset) {
    // NaN fails this test too and is printed as nan.
    if (!frequencyAllowed(frequency)) {
        return "frequency " + shortest(frequency) + " Hz is outside 0.." + shortest(kMaxFrequency) + " Hz";
    }
    // Zero is refused here, though a zero frequency passes.
    if (!amplitudeAllowed(amplitude)) {
        return "amplitude " + shortest(amplitude) + " V is outside the range above 0 up to " + shortest(kMaxAmplitude) +
               " V";
    }
    if (!offsetAllowed(offset)) {
        return "offset " + shortest(offset) + " V is outside " + shortest(-kMaxOffset) + ".." + shortest(kMaxOffset) +
               " V";
    }
    return std::string();
}

}  // namespace emulon
