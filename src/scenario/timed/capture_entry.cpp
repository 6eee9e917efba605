/*
 * Turns the JSON object of one channel entry into a TimedReplay and stops at the first key that
 * breaks a rule. All checks on the version, the key names and the values come before the reader is
 * called, so a bad entry costs no file access. The path in `where` grows by the key's name at each
 * check, so a refusal points at the exact key. With a null reader the entry is checked just as
 * strictly, but the replay comes back without a trace.
 */
#include "scenario/timed/capture_entry.h"

#include "scenario/json_document.h"

#include <cmath>
#include <limits>

#include "signal/signal_limits.h"

namespace emulon::scenario {

namespace {

double finiteAt(const Json& entry, const char* key, const std::string& where) {
    const Json& value = entry[key];
    if (!value.is_number()) reject(where + "." + key, std::string("must be a number, not ") + typeName(value));
    const double number = value.get<double>();
    if (!std::isfinite(number)) reject(where + "." + key, excerptOf(value) + " is not finite");
    return number;
}

// A text selects by name, an unsigned integer from 1 to 1048576 by number. Values such as 0, -1 or
// 1.5 match neither branch and reach the last reject. The upper bound also keeps the cast to
// int32_t exact.
TraceChoice traceChoiceAt(const Json& value, const std::string& where) {
    TraceChoice choice;
    if (value.is_string()) {
        choice.name = value.get<std::string>();
        // In a TraceChoice an empty name means that none was given, so letting "" through would
        // silently select the first trace.
        if (choice.name.empty()) reject(where, "is an empty name");
        if (choice.name.find('\0') != std::string::npos) reject(where, quotedExcerpt(choice.name) + " holds a NUL character");
        return choice;
    }
    if (value.is_number_unsigned() && value.get<uint64_t>() >= 1 && value.get<uint64_t>() <= 1u << 20) {
        choice.number = static_cast<int32_t>(value.get<uint64_t>());
        return choice;
    }
    reject(where, excerptOf(value) + " is neither a trace's name nor its number from 1");
}

}  // namespace

TimedReplay parseCaptureEntry(const Json& entry, int64_t version, const std::string& where,
                              const CaptureReader* read) {
    if (version < 2) reject(where + ".capture", "a timed recording needs \"version\": 2");
    allowOnly(entry, {"capture", "channel", "scale", "offset", "speed", "start", "locked"}, where);
    const Json& capture = entry["capture"];
    if (!capture.is_string()) reject(where + ".capture", std::string("must be a text, not ") + typeName(capture));
    const std::string name = capture.get<std::string>();
    // The system would end the name at the NUL and open another file.
    if (name.find('\0') != std::string::npos) reject(where + ".capture", quotedExcerpt(name) + " holds a NUL character");
    TraceChoice choice;
    if (entry.contains("channel")) choice = traceChoiceAt(entry["channel"], where + ".channel");

    TimedReplay replay;
    if (entry.contains("scale")) {
        const double scale = finiteAt(entry, "scale", where);
        // Both the double and its narrowed value are tested: 1e-50 is not 0 as a double but
        // becomes 0.0f, and 1e39 lies above the largest float, about 3.4e38. Negative scales pass,
        // since only the magnitude is bounded.
        if (scale == 0.0 || !(std::fabs(scale) <= std::numeric_limits<float>::max()) ||
            static_cast<float>(scale) == 0.0f) {
            reject(where + ".scale", excerptOf(entry["scale"]) + " is not a scale (a finite single other than 0)");
        }
        replay.scale = static_cast<float>(scale);
    }
    if (entry.contains("offset")) {
        const double offset = finiteAt(entry, "offset", where);
        if (!(std::fabs(offset) <= kMaxOffset)) {
            reject(where + ".offset", excerptOf(entry["offset"]) + " V is beyond the offsets allowed (-" +
                                          excerptOf(Json(kMaxOffset)) + " to " + excerptOf(Json(kMaxOffset)) + " V)");
        }
        replay.offset = static_cast<float>(offset);
    }
    if (entry.contains("speed")) {
        replay.speed = finiteAt(entry, "speed", where);
        if (!(replay.speed >= kLowestSpeed && replay.speed <= kHighestSpeed)) {
            reject(where + ".speed", excerptOf(entry["speed"]) + " is not a speed from 0.001 to 1000");
        }
    }
    if (entry.contains("start")) {
        replay.start = finiteAt(entry, "start", where);
        if (replay.start < 0.0) reject(where + ".start", excerptOf(entry["start"]) + " s lies before the recording");
    }
    if (read == nullptr) return replay;
    Outcome<std::shared_ptr<const TimedTrace>> trace = (*read)(name, choice);
    if (!trace) reject(where + ".capture", trace.reason());
    replay.trace = *std::move(trace);
    return replay;
}

}  // namespace emulon::scenario
