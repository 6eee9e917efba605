#include "driver_trace.h"

#include <nlohmann/json.hpp>

#include "private_file.h"
#include "unit.h"

namespace emulon::cli {

namespace {

constexpr const char* kTraceVariable = "EMULON_TRACE";

// Where the driver's trace is read from, and how far it has been read.
struct TraceState {
    PrivateFile own;
    std::FILE* reader = nullptr;  // own.file, or the user's trace opened for reading
};

TraceState gTrace;

// The rest of the file from the reading position on, whole lines only.
std::string unreadLines(std::FILE* file) {
    std::string text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::clearerr(file);
    const auto end = text.rfind('\n');
    const std::size_t whole = end == std::string::npos ? 0 : end + 1;
    // A line still being written is read at the next question.
    std::fseek(file, -static_cast<long>(text.size() - whole), SEEK_CUR);
    text.resize(whole);
    return text;
}

}  // namespace

DriverTrace::DriverTrace() {
    const auto users = variableValue(kTraceVariable);
    if (users) {
        wakeDriver();
        gTrace.reader = std::fopen(users->c_str(), "rb");
        if (gTrace.reader != nullptr) std::fseek(gTrace.reader, 0, SEEK_END);
    } else {
        gTrace.own = makePrivateFile();
        if (gTrace.own.file != nullptr) setVariable(kTraceVariable, gTrace.own.path);
        // The driver reads the variable at its first call, and never again.
        wakeDriver();
        if (gTrace.own.file != nullptr) {
            clearVariable(kTraceVariable);
            unlinkOpenFile(gTrace.own);
            gTrace.reader = gTrace.own.file;
        }
    }
}

DriverTrace::~DriverTrace() {
    if (gTrace.reader != nullptr && gTrace.reader != gTrace.own.file) std::fclose(gTrace.reader);
    gTrace.reader = nullptr;
    dropPrivateFile(gTrace.own);
}

std::optional<std::string> driverReason(const char* function) {
    if (gTrace.reader == nullptr) return std::nullopt;
    std::optional<std::string> reason;
    const std::string lines = unreadLines(gTrace.reader);
    for (std::size_t start = 0, end; start < lines.size(); start = end + 1) {
        end = lines.find('\n', start);
        const auto line = nlohmann::json::parse(lines.begin() + static_cast<std::ptrdiff_t>(start),
                                                lines.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        if (line.is_object() && line.value("function", "") == function && line.value("result", 1) == 0 &&
            line.contains("reason") && line["reason"].is_string())
            reason = line["reason"].get<std::string>();
    }
    return reason;
}

void keepDriverTraceShort() {
    // A reason is read right after its refusal; older lines are not needed.
    constexpr long long kLimitBytes = 1 << 20;
    if (gTrace.own.file != nullptr && privateFileSize(gTrace.own) > kLimitBytes) emptyPrivateFile(gTrace.own);
}

std::string becauseOf(const char* function) {
    if (const auto reason = driverReason(function)) return ": " + *reason;
    return std::string(" (the driver gives its reason in the trace that ") + kTraceVariable + "=FILE writes)";
}

}  // namespace emulon::cli
