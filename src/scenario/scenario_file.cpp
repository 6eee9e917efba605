// Scenario and recording files, read as data only.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "scenario/recorded_wave.h"
#include "scenario/scenario.h"

namespace emulon::scenario {

namespace {
namespace fs = std::filesystem;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }
}  // namespace

FileContents readFileContents(const std::string& path, std::size_t maxBytes) {
    FileContents contents;
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path), error);
    if (error || !fs::exists(status)) {
        contents.error = quoted(path) + " does not exist";
        return contents;
    }
    if (!fs::is_regular_file(status)) {
        contents.error = quoted(path) + " is not a regular file";
        return contents;
    }
    std::ifstream file(fs::path(path), std::ios::binary);
    if (!file) {
        contents.error = quoted(path) + " cannot be opened for reading";
        return contents;
    }
    // Read to one byte past the limit rather than trusting the size, which
    // may change while the file is read.
    constexpr std::size_t kChunk = 16 * 1024;
    char chunk[kChunk];
    while (file) {
        file.read(chunk, kChunk);
        contents.text.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (contents.text.size() > maxBytes) {
            contents.text.clear();
            contents.error = quoted(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
            return contents;
        }
    }
    if (file.bad()) {
        contents.text.clear();
        contents.error = quoted(path) + " could not be read to its end";
    }
    return contents;
}

ParseResult loadScenarioFile(const std::string& path) noexcept {
    ParseResult result;
    try {
        const FileContents document = readFileContents(path, kMaxScenarioBytes);
        if (!document.error.empty()) {
            result.error = "scenario " + document.error;
            return result;
        }
        // A recording is named relative to the scenario's folder, unless its
        // name is absolute.
        const fs::path folder = fs::path(path).parent_path();
        const RecordingReader readRecording = [&folder](const std::string& name) {
            const fs::path named(name);
            const fs::path resolved = named.is_absolute() ? named : folder / named;
            return readFileContents(resolved.string(), kMaxRecordingBytes);
        };
        result = parseScenario(document.text, readRecording);
        if (!result.error.empty()) result.error = "scenario \"" + path + "\": " + result.error;
    } catch (...) {
        result.scenario.reset();
        result.error = "scenario \"" + path + "\" cannot be read (out of memory)";
    }
    return result;
}

}  // namespace emulon::scenario
