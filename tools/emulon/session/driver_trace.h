// The driver's own reason for a call it refused. The driver writes reasons
// only to its call trace, which it starts at its first call, so the tool
// points the trace at a private file before that call, unless the user
// already names a trace of their own, and reads the reasons back from it.
#pragma once

#include <optional>
#include <string>

namespace emulon::cli {

class DriverTrace {
public:
    // Must come before any other call into the driver; makes the first one.
    DriverTrace();
    ~DriverTrace();
    DriverTrace(const DriverTrace&) = delete;
    DriverTrace& operator=(const DriverTrace&) = delete;
};

// The reason the driver gave for the latest call of `function` since the last
// question, when it refused it; none when the trace is off or holds none.
std::optional<std::string> driverReason(const char* function);

// Empties the tool's own trace once it has grown past a bound, so that a long
// capture or stream does not fill the disk; call it between driver calls.
void keepDriverTraceShort();

// ": REASON" from the driver, or, when it cannot be read, how the user sees it.
std::string becauseOf(const char* function);

}  // namespace emulon::cli
