// A call that a scenario's fault refused is reported as that fault, with the
// exit code of a failed driver call: never as a setting the model refuses,
// nor as a trigger that did not come.
#pragma once

#include <optional>
#include <string>

namespace emulon::cli {

// The reason of the latest refusal of function since the last question, when
// a scenario's fault gave it; none otherwise. Reads the driver's trace, as
// driverReason() does.
std::optional<std::string> injectedFault(const char* function);

// Throws CommandError "FUNCTION refused WHAT: injected fault: ..." when the
// latest refusal of function was a scenario's fault.
void failOnInjectedFault(const char* function, const std::string& what);

}  // namespace emulon::cli
