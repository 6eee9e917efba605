/*
 * Takes the whole lines off a growing file and finds in them why a call was refused. One function
 * moves the file position on and returns only text that ends in a newline; the other parses that
 * text line by line as JSON and keeps the latest object for the function asked about.
 */
#include "trace_reader.h"

#include <nlohmann/json.hpp>

namespace emulon::cli {

std::string unreadTraceLines(std::FILE* file) {
    long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return {};
    if (std::ftell(file) < position) position = 0;
    std::fseek(file, position, SEEK_SET);
    std::string text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::clearerr(file);
    const auto end = text.rfind('\n');
    const std::size_t whole = end == std::string::npos ? 0 : end + 1;
    // The unfinished tail is handed back to the file: with 10 bytes read and the last newline at
    // index 6, whole is 7 and the position steps back 3.
    std::fseek(file, -static_cast<long>(text.size() - whole), SEEK_CUR);
    text.resize(whole);
    return text;
}

std::optional<std::string> refusalReasonIn(const std::string& lines, const char* function) {
    std::optional<nlohmann::json> latest;
    for (std::size_t start = 0, end; start < lines.size(); start = end + 1) {
        end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        // With exceptions off, a malformed line becomes a discarded value, which is no object and
        // so is passed over.
        auto line = nlohmann::json::parse(lines.begin() + static_cast<std::ptrdiff_t>(start),
                                          lines.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        if (line.is_object() && line.value("function", "") == function) latest = std::move(line);
    }
    if (!latest || latest->value("result", 1) != 0 || !latest->contains("reason") || !(*latest)["reason"].is_string())
        return std::nullopt;
    return (*latest)["reason"].get<std::string>();
}

}  // namespace emulon::cli
