#include "driver_trace.h"

#include "environment.h"
#include "private_file.h"
#include "trace/opt_in_variables.h"
#include "trace_reader.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// Where the driver's trace is read from, and how far it has been read.
struct TraceState {
    PrivateFile own;
    std::FILE* reader = nullptr;  // own.file, or the user's trace opened for reading
};

TraceState gTrace;

}  // namespace

DriverTrace::DriverTrace() {
    const auto users = variableValue(trace::kTraceVariable);
    if (users) {
        wakeDriver();
        gTrace.reader = std::fopen(users->c_str(), "rb");
        if (gTrace.reader != nullptr) std::fseek(gTrace.reader, 0, SEEK_END);
    } else {
        gTrace.own = makePrivateFile();
        if (gTrace.own.file != nullptr) setVariable(trace::kTraceVariable, gTrace.own.path);
        // The driver reads the variable at its first call, and never again.
        wakeDriver();
        if (gTrace.own.file != nullptr) {
            clearVariable(trace::kTraceVariable);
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
    return refusalReasonIn(unreadTraceLines(gTrace.reader), function);
}

void keepDriverTraceShort() {
    // A reason is read right after its refusal; older lines are not needed.
    constexpr long long kLimitBytes = 1 << 20;
    if (gTrace.own.file != nullptr && privateFileSize(gTrace.own) > kLimitBytes) emptyPrivateFile(gTrace.own);
}

std::string becauseOf(const char* function) {
    if (const auto reason = driverReason(function)) return ": " + *reason;
    return std::string(" (the driver gives its reason in the trace that ") + trace::kTraceVariable + "=FILE writes)";
}

}  // namespace emulon::cli
