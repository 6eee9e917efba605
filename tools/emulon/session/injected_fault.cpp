/*
 * Separates refusals made by a scenario's fault from the driver's ordinary ones, judging by the
 * reason text that driverReason finds in the trace.
 */
#include "injected_fault.h"

#include "command_error.h"
#include "driver_trace.h"
#include "scenario/fault_reasons.h"

namespace emulon::cli {

std::optional<std::string> injectedFault(const char* function) {
    auto reason = driverReason(function);
    if (!reason || !scenario::isInjectedFault(*reason)) return std::nullopt;
    return reason;
}

// Returns normally when there is no reason or it is an ordinary one, so the caller can go on to
// its own explanation.
void failOnInjectedFault(const char* function, const std::string& what) {
    if (const auto reason = injectedFault(function))
        throw CommandError(kExitFailure, std::string(function) + " refused " + what + ": " + *reason);
}

}  // namespace emulon::cli
