#include "scenario/recorded_wave.h"

#include <charconv>
#include <cmath>

namespace emulon::scenario {

namespace {

// Half a unit in the last place above the largest single: every value below
// it rounds to a finite single, so the largest single's own nine-digit form
// (3.40282347e+38, just above it in double) still reads.
constexpr double kFirstOverflowingMagnitude = 0x1.ffffffp+127;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

std::string failure(int64_t lineNumber, const std::string& what) {
    return "line " + std::to_string(lineNumber) + ": " + what;
}

// A quoted excerpt of a refused line, short enough for a message.
std::string excerpt(std::string_view text) {
    constexpr std::size_t kLongest = 40;
    std::string shown(text.substr(0, kLongest));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return "\"" + shown + (text.size() > kLongest ? "...\"" : "\"");
}

// Appends the values of text to volts; a reason on the first bad line.
std::string readValues(std::string_view text, std::vector<float>& volts) {
    int64_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;

        // from_chars takes no leading '+' and ignores the locale.
        const std::string_view number = line.front() == '+' ? line.substr(1) : line;
        double value = 0.0;
        const auto [stop, code] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (code != std::errc() || stop != number.data() + number.size()) {
            return failure(lineNumber, excerpt(line) + " is not a number of volts");
        }
        if (!std::isfinite(value) || std::fabs(value) >= kFirstOverflowingMagnitude) {
            return failure(lineNumber, excerpt(line) + " is not a finite single-precision value");
        }
        if (volts.size() == static_cast<std::size_t>(kMaxRecordedValues)) {
            return failure(lineNumber, "more than " + std::to_string(kMaxRecordedValues) + " values in a recording");
        }
        volts.push_back(static_cast<float>(value));
    }
    return volts.empty() ? "the recording holds no value" : "";
}

}  // namespace

RecordedWaveResult parseRecordedWave(std::string_view text) {
    RecordedWaveResult result;
    result.error = readValues(text, result.volts);
    if (!result.error.empty()) result.volts = std::vector<float>();
    return result;
}

}  // namespace emulon::scenario
