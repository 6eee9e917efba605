#include "scenario/recorded_wave.h"

#include <charconv>
#include <cmath>

#include "trace/excerpt.h"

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

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// What of a refused line to quote: up to the end of its first word that is
// not a number, so that a file that is not text shows no more than a word.
std::string offendingWords(std::string_view line, std::size_t parsed) {
    constexpr std::size_t kLongest = 40;
    std::size_t end = parsed;
    while (end < line.size() && isBlank(line[end])) ++end;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return quotedExcerpt(line.substr(0, end), kLongest);
}

// Appends the values of text to volts; a reason on the first bad line.
std::string readValues(std::string_view text, std::vector<float>& volts) {
    // Editors on Windows write one; the scenario's parser takes it too.
    if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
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
        const bool whole = stop == number.data() + number.size();
        // A number beyond double precision reads as out of range; it is as
        // far beyond single precision as one just beyond it.
        const bool outOfRange = code == std::errc::result_out_of_range && whole;
        if (!outOfRange && (code != std::errc() || !whole)) {
            const std::size_t parsed = code == std::errc() ? static_cast<std::size_t>(stop - line.data()) : 0;
            return failure(lineNumber, offendingWords(line, parsed) + " is not a number of volts");
        }
        if (outOfRange || !std::isfinite(value) || std::fabs(value) >= kFirstOverflowingMagnitude) {
            return failure(lineNumber, offendingWords(line, 0) + " is not a finite single-precision value");
        }
        if (volts.size() == static_cast<std::size_t>(kMaxRecordedValues)) {
            return failure(lineNumber, "more than " + std::to_string(kMaxRecordedValues) + " values in a recording");
        }
        volts.push_back(static_cast<float>(value));
    }
    return volts.empty() ? "the recording holds no value" : "";
}

}  // namespace

Outcome<std::vector<float>> parseRecordedWave(std::string_view text) {
    std::vector<float> volts;
    std::string error = readValues(text, volts);
    if (!error.empty()) return Failure{std::move(error)};
    return volts;
}

}  // namespace emulon::scenario
