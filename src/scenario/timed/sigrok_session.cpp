// sigrok session files: a zip of `version`, an INI `metadata` and the
// float32 chunks analog-1-N-K of each analog channel N, joined by K.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "scenario/timed/timed_recording.h"
#include "scenario/timed/zip_archive.h"
#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {

constexpr uint64_t kMaxMetadataBytes = 64 * 1024;

// Strips '\r' as well, since lines are split at '\n' alone and may come from a file with Windows
// line ends.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The keys of the first device's section.
std::map<std::string, std::string> deviceKeys(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inDevice = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without '\n' gives npos; removing the whole text then empties the view and
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Every section header sets this anew, so keys count only between "[device 1]" and the
            // next header, and those before the first header are ignored.
            inDevice = line == "[device 1]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inDevice || equals == std::string_view::npos) continue;
        // emplace leaves an existing key alone, so the first of two equal keys wins.
        keys.emplace(std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))));
    }
    return keys;
}

// "200 kHz", "50 MHz", "1 GHz", "500 Hz" or a bare number of Hz.
double parseRate(std::string_view text) {
    // Returns 0.0 for whatever is not a positive finite rate, which the caller tests for. For "200
    // kHz" the number stops after 200, the rest trims to "kHz", 'k' gives a factor of 1000 and
    // "Hz" must remain, so the result is 200000.
    double value = 0.0;
    const auto [stop, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (code != std::errc()) return 0.0;
    std::string_view unit = trimmed(text.substr(static_cast<std::size_t>(stop - text.data())));
    double factor = 1.0;
    if (!unit.empty() && unit != "Hz") {
        switch (unit.front()) {
            case 'k': factor = 1e3; break;
            case 'M': factor = 1e6; break;
            case 'G': factor = 1e9; break;
            default: return 0.0;
        }
        if (unit.substr(1) != "Hz") return 0.0;
    }
    const double rate = value * factor;
    return std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
}

// The whole number in text, or -1.
int64_t wholeNumber(std::string_view text) {
    // Empty text, a negative number and trailing characters all give -1: "12" is 12, but "12a" is
    // refused as a whole.
    int64_t value = -1;
    const auto [stop, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    return code == std::errc() && stop == text.data() + text.size() && value >= 0 ? value : -1;
}

// `entry` points into the directory's vector, which must outlive the chunks and stay unchanged
// while they are in use.
struct Chunk {
    int64_t part;
    const ZipEntry* entry;
};

}  // namespace

// Reads the zip directory, checks `version`, takes channels and rate from `metadata`, and then
// joins the chunks of the chosen channel. Sizes come from the directory, so limits are enforced
// before the memory for the samples is allocated.
Outcome<TimedTrace> readSigrokSession(ByteSource& bytes, const TraceChoice& choice) {
    Outcome<std::vector<ZipEntry>> entries = readZipDirectory(bytes);
    if (!entries) return Failure{entries.reason()};
    const auto named = [&](const std::string& name) -> const ZipEntry* {
        for (const ZipEntry& entry : *entries) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    };
    const auto small = [&](const ZipEntry& entry) -> Outcome<std::string> {
        // Tested before the string is made, so an oversized entry is refused without allocating
        // its size.
        if (entry.size > kMaxMetadataBytes) {
            return Failure{"has a " + entry.name + " of more than " + std::to_string(kMaxMetadataBytes) + " bytes"};
        }
        std::string text(static_cast<std::size_t>(entry.size), '\0');
        Outcome<bool> read = extractZipEntry(bytes, entry, text.data());
        if (!read) return Failure{read.reason()};
        return text;
    };
    const ZipEntry* versionEntry = named("version");
    const ZipEntry* metadataEntry = named("metadata");
    if (versionEntry == nullptr || metadataEntry == nullptr) {
        return Failure{"is a zip but not a sigrok session (it has no version or no metadata)"};
    }
    Outcome<std::string> version = small(*versionEntry);
    if (!version) return Failure{version.reason()};
    const std::string_view versionText = trimmed(*version);
    if (versionText != "1" && versionText != "2") {
        return Failure{"is a sigrok session of version " + quotedExcerpt(versionText) + " (versions 1 and 2 are read)"};
    }
    Outcome<std::string> metadata = small(*metadataEntry);
    if (!metadata) return Failure{metadata.reason()};
    const std::map<std::string, std::string> keys = deviceKeys(*metadata);

    // The analog channels by their number N, in order.
    std::vector<std::pair<int64_t, std::string>> traces;
    for (const auto& [key, value] : keys) {
        if (key.rfind("analog", 0) != 0) continue;
        const int64_t number = wholeNumber(std::string_view(key).substr(6));
        if (number > 0) traces.emplace_back(number, value);
    }
    // The map orders its keys as text, which puts analog10 before analog2; sorting the pairs
    // restores the order by number.
    std::sort(traces.begin(), traces.end());
    if (traces.empty()) {
        const bool logic = keys.count("capturefile") != 0 || keys.count("total probes") != 0;
        return Failure{logic ? "is a sigrok session of logic channels only (no analog trace)"
                             : "is a sigrok session with no analog trace"};
    }
    const auto rate = keys.find("samplerate");
    if (rate == keys.end()) return Failure{"is a sigrok session with no samplerate in its metadata"};
    const double sampleRate = parseRate(rate->second);
    if (sampleRate == 0.0) {
        return Failure{"has a samplerate " + quotedExcerpt(rate->second) + " that is not a rate in Hz"};
    }

    std::vector<std::string> names;
    for (const auto& trace : traces) names.push_back(trace.second);
    std::size_t chosen = 0;
    if (!choice.name.empty()) {
        const auto found = std::find(names.begin(), names.end(), choice.name);
        if (found == names.end()) return Failure{missingTrace(choice, names)};
        chosen = static_cast<std::size_t>(found - names.begin());
    } else if (choice.number != 0) {
        if (choice.number < 1 || static_cast<std::size_t>(choice.number) > names.size()) {
            return Failure{missingTrace(choice, names)};
        }
        // The choice counts positions in the sorted list, not channel numbers: with analog5 and
        // analog7, number 2 selects analog7, whose chunks start with "analog-1-7-".
        chosen = static_cast<std::size_t>(choice.number - 1);
    }
    const std::string label = traceLabel(names[chosen]);

    // The closing dash matters: without it channel 1 would also match the chunks of channel 10.
    const std::string prefix = "analog-1-" + std::to_string(traces[chosen].first) + "-";
    std::vector<Chunk> chunks;
    uint64_t totalBytes = 0;
    for (const ZipEntry& entry : *entries) {
        if (entry.name.rfind(prefix, 0) != 0) continue;
        const int64_t part = wholeNumber(std::string_view(entry.name).substr(prefix.size()));
        if (part <= 0) continue;
        chunks.push_back({part, &entry});
        totalBytes += entry.size;
    }
    // Zip entries may come in any order, and sorting by name would place part 10 before part 2, so
    // the parts are ordered by their numeric value.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.part < b.part; });
    if (chunks.empty()) return Failure{label + " has no data (no entry " + prefix + "1)"};
    // Only the total must divide by 4. A value may be split between two chunks, as with 6 and 2
    // bytes, because they are joined before being read as floats.
    if (totalBytes % sizeof(float) != 0) {
        return Failure{label + " holds " + std::to_string(totalBytes) + " bytes, not a whole number of float32 values"};
    }
    if (totalBytes / sizeof(float) > kMaxTimedSamples) {
        return Failure{label + " holds " + std::to_string(totalBytes / sizeof(float)) + " samples, more than " +
                       std::to_string(kMaxTimedSamples)};
    }
    TimedTrace trace{"sigrok session", names[chosen], sampleRate, {}};
    trace.samples.resize(static_cast<std::size_t>(totalBytes / sizeof(float)));
    // Each chunk inflates straight into its place; float32 little-endian is
    // the hosts' own order.
    auto* out = reinterpret_cast<char*>(trace.samples.data());
    // Running byte offset of the next chunk. The chunk sizes add up to totalBytes, so the last one
    // ends exactly where the buffer does.
    uint64_t at = 0;
    for (const Chunk& chunk : chunks) {
        Outcome<bool> read = extractZipEntry(bytes, *chunk.entry, out + at);
        if (!read) return Failure{label + ": " + read.reason()};
        at += chunk.entry->size;
    }
    // Done once everything is joined, so that a value split between chunks is seen whole and
    // sample numbers count from the start of the trace.
    const std::string problem = sampleProblem(trace.samples);
    if (!problem.empty()) return Failure{label + ": " + problem};
    return trace;
}

}  // namespace emulon::scenario
