// CSV exports of scopes: time in seconds, then one or more columns of volts.
// A first row of names, an optional row of units and comment lines ('#', or
// ';' as sigrok writes) come before the data.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>

#include "scenario/timed/timed_recording.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;
// Also bounds the reader's buffer: at most this much of an unfinished line is carried over when
// the next block is appended.
constexpr std::size_t kLongestLine = 64 * 1024;
// A step may differ this much from the median step.
constexpr double kStepTolerance = 0.01;

// The file's lines, read block by block; the last one may lack its end.
class LineReader {
public:
    explicit LineReader(ByteSource& bytes) : bytes_(bytes) {}

    // False at the end; *error is set when a line is too long or unreadable.
    bool next(std::string_view* line, std::string* error) {
        // The line handed out is a view into buffer_, which a later call may shift or reallocate.
        // It is therefore good only until the next call, and whatever must last longer has to be
        // copied.
        for (;;) {
            const std::size_t end = buffer_.find('\n', start_);
            if (end != std::string::npos) {
                *line = std::string_view(buffer_).substr(start_, end - start_);
                start_ = end + 1;
                return take(line, error);
            }
            // With the source used up, text left without a newline is the last line. If nothing is
            // left, the false return leaves *error untouched, which is how callers tell the end
            // from a failure.
            if (read_ == bytes_.size()) {
                if (start_ == buffer_.size()) return false;
                *line = std::string_view(buffer_).substr(start_);
                start_ = buffer_.size();
                return take(line, error);
            }
            // No whole line remains, so the consumed ones are dropped and the unfinished one moves
            // to the front before more bytes are added behind it.
            buffer_.erase(0, start_);
            start_ = 0;
            if (buffer_.size() > kLongestLine) {
                *error = "has a line longer than " + std::to_string(kLongestLine) + " bytes";
                return false;
            }
            const auto piece = static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, bytes_.size() - read_));
            const std::size_t old = buffer_.size();
            buffer_.resize(old + piece);
            if (!bytes_.readAt(read_, buffer_.data() + old, piece)) {
                *error = "could not be read to its end";
                return false;
            }
            read_ += piece;
        }
    }
    int64_t lineNumber() const { return lineNumber_; }

private:
    bool take(std::string_view* line, std::string* error) {
        ++lineNumber_;
        // The check in next() sees only unfinished lines; one that lies whole within a block is
        // caught here.
        if (line->size() > kLongestLine) {
            *error = "line " + std::to_string(lineNumber_) + " is longer than " + std::to_string(kLongestLine) +
                     " bytes";
            return false;
        }
        if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        // Editors on Windows begin a text with a byte order mark.
        if (lineNumber_ == 1 && line->substr(0, 3) == "\xEF\xBB\xBF") line->remove_prefix(3);
        return true;
    }

    ByteSource& bytes_;
    std::string buffer_;
    std::size_t start_ = 0;
    uint64_t read_ = 0;
    int64_t lineNumber_ = 0;
};

std::string_view trimmed(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    // Blanks go before the quotes, so blanks inside the quotes stay part of the cell. One pair of
    // quotes is removed at most.
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
    return cell;
}

// The result has at least one cell, even for an empty line, so callers may use cells[0] unchecked.
// A trailing comma adds an empty cell: "1,2," gives three.
std::vector<std::string_view> cellsOf(std::string_view line) {
    std::vector<std::string_view> cells;
    for (;;) {
        const std::size_t comma = line.find(',');
        cells.push_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) return cells;
        line.remove_prefix(comma + 1);
    }
}

// The number must fill the whole cell, so "1.5V" is refused. std::from_chars does not take a
// leading plus, hence its removal, but it does accept "inf" and "nan", so callers test for finite
// values themselves.
bool readNumber(std::string_view cell, double* value) {
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    const auto [stop, code] = std::from_chars(cell.data(), cell.data() + cell.size(), *value);
    return code == std::errc() && stop == cell.data() + cell.size() && !cell.empty();
}

bool isComment(std::string_view line) {
    const std::string_view cell = trimmed(line);
    return cell.empty() || cell.front() == '#' || cell.front() == ';';
}

std::string at(int64_t line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column + 1);
}

}  // namespace

// Works in four stages: the first row settles the trace names, the choice becomes a column, the
// rows are gathered with their line numbers, and the time column is checked for even steps and
// reduced to one rate.
Outcome<TimedTrace> readCsvCapture(ByteSource& bytes, const TraceChoice& choice) {
    LineReader lines(bytes);
    std::string error;
    std::string_view line;
    // The first row: names, unless it already holds numbers.
    std::vector<std::string> names;
    bool pending = false;
    while (lines.next(&line, &error)) {
        if (isComment(line)) continue;
        const std::vector<std::string_view> cells = cellsOf(line);
        double ignored = 0.0;
        if (readNumber(cells[0], &ignored)) {
            // Columns without names are called by their number, so a first row of "0,1.5,2" offers
            // the traces "1" and "2".
            for (std::size_t c = 1; c < cells.size(); ++c) names.push_back(std::to_string(c));
            // This row is already data. The flag makes the loop below take `line` as it stands
            // before it reads another, which works because next() is not called in between.
            pending = true;
        } else {
            for (std::size_t c = 1; c < cells.size(); ++c) names.emplace_back(cells[c]);
        }
        break;
    }
    if (!error.empty()) return Failure{error};
    // Reached when there is no row at all or the first row has only one cell. CSV is tried after
    // the other formats, so the reason speaks for all of them.
    if (names.empty()) return Failure{"is not a capture: no sigrok session, no WAV, and no CSV of time and values"};

    std::size_t column = 1;  // of the cells, 0 being time
    if (!choice.name.empty()) {
        const auto found = std::find(names.begin(), names.end(), choice.name);
        if (found == names.end()) return Failure{missingTrace(choice, names)};
        column = static_cast<std::size_t>(found - names.begin()) + 1;
    } else if (choice.number != 0) {
        if (choice.number < 1 || static_cast<std::size_t>(choice.number) > names.size()) {
            return Failure{missingTrace(choice, names)};
        }
        // Cell 0 is the time, so the 1-based trace number is the cell index as it stands.
        column = static_cast<std::size_t>(choice.number);
    }
    const std::string label = traceLabel(names[column - 1]);

    std::vector<double> times;
    std::vector<float> values;
    std::vector<int64_t> lineOf;
    bool unitsAllowed = !pending;
    std::string emptyAt;  // an empty value cell, refused unless its row is the last
    while (pending || lines.next(&line, &error)) {
        pending = false;
        if (isComment(line)) continue;
        const std::vector<std::string_view> cells = cellsOf(line);
        double time = 0.0;
        // Only the first row after a row of names may be units, and only if its first cell holds
        // no digit. A cell like "0.5s" is thus reported as a bad number instead of being skipped.
        if (unitsAllowed) {
            unitsAllowed = false;
            // A row of units ("second,Volt" or "s,V") right after the names.
            if (!readNumber(cells[0], &time) && cells[0].find_first_of("0123456789") == std::string_view::npos) continue;
        }
        // Another row has followed the empty one, so that was not the last. Comments and blank
        // lines are skipped earlier and may still come after it.
        if (!emptyAt.empty()) return Failure{label + ": " + emptyAt + " is empty"};
        const int64_t number = lines.lineNumber();
        const bool allEmpty = std::all_of(cells.begin() + 1, cells.end(), [](std::string_view c) { return c.empty(); });
        // The size test is needed because all_of is true for an empty range: a row with a time
        // cell alone would otherwise pass as a row of empty values. It is refused further down for
        // its lacking column.
        if (allEmpty && cells.size() > 1) {
            // Some scopes end with a row of times alone; only the last may be so.
            emptyAt = at(number, column);
            continue;
        }
        if (cells[0].empty()) return Failure{label + ": " + at(number, 0) + " is empty"};
        if (!readNumber(cells[0], &time)) {
            return Failure{label + ": " + at(number, 0) + ": " + quotedExcerpt(cells[0], 40) + " is not a number"};
        }
        if (!std::isfinite(time)) return Failure{label + ": " + at(number, 0) + ": the time is not finite"};
        if (cells.size() <= column || cells[column].empty()) {
            return Failure{label + ": " + at(number, column) + " is empty"};
        }
        double value = 0.0;
        if (!readNumber(cells[column], &value)) {
            return Failure{label + ": " + at(number, column) + ": " + quotedExcerpt(cells[column], 40) +
                           " is not a number"};
        }
        // Written as a negated comparison so that NaN, which compares false, is refused together
        // with infinities and values too large for a float.
        if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
            return Failure{label + ": " + at(number, column) + ": " + quotedExcerpt(cells[column], 40) +
                           " is not a finite single-precision value"};
        }
        if (values.size() == kMaxTimedSamples) {
            return Failure{label + " holds more than " + std::to_string(kMaxTimedSamples) + " samples"};
        }
        times.push_back(time);
        values.push_back(static_cast<float>(value));
        lineOf.push_back(number);
    }
    // The loop ends alike at the end of the file and on a read failure. Without this test a file
    // read halfway would pass as a shorter trace.
    if (!error.empty()) return Failure{error};
    if (values.size() < 2) {
        return Failure{label + " holds " + std::to_string(values.size()) + (values.size() == 1 ? " row" : " rows") +
                       ", fewer than 2"};
    }
    std::vector<double> steps(times.size() - 1);
    for (std::size_t i = 0; i + 1 < times.size(); ++i) steps[i] = times[i + 1] - times[i];
    // nth_element reorders its input, and `steps` must keep the order of the rows so that an
    // uneven step can be traced to its line.
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    // A gap barely moves the median, so it shows up as the odd step. Times 0, 1, 2, 5 give steps
    // 1, 1, 3 and a median of 1; the last step is off by 2, far above 0.01, and the row at time 5
    // is named.
    const double median = sorted[sorted.size() / 2];
    if (!(median > 0.0)) return Failure{"has a time column that does not increase"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (std::fabs(steps[i] - median) > kStepTolerance * median) {
            char text[64];
            std::snprintf(text, sizeof text, "%.9g s", steps[i]);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.9g s", median);
            return Failure{"has an uneven time column: line " + std::to_string(lineOf[i + 1]) + " is " + text +
                           " after the one before, more than 1 % from the median step of " + expected};
        }
    }
    // The rate is the reciprocal of the median step: 0.001 s gives 1000 Hz.
    return TimedTrace{"CSV", names[column - 1], 1.0 / median, std::move(values)};
}

}  // namespace emulon::scenario
