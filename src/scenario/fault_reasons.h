// The words of the reasons that a scenario's faults give for the 0s they
// cause, in one place: the faults write them into the call trace, and a
// program reading the trace tells by them a fault that passes (a late
// capture, a read whose samples were all dropped) from one that lasts.
#pragma once

#include <string_view>

namespace emulon::scenario {

// Every reason of a fault begins so.
inline constexpr std::string_view kInjectedFault = "injected fault: ";
// "injected fault: unit 1 (ZT9B) was unplugged 1500 ms after its open"
inline constexpr std::string_view kWasUnplugged = " was unplugged ";
inline constexpr std::string_view kNeverCompletes = "the capture never completes";
// "injected fault: the capture completes 300 ms late"
inline constexpr std::string_view kCompletesLate = "the capture completes ";
inline constexpr std::string_view kAllDropped = "every sample of the read fell in a dropped window";

inline bool isInjectedFault(std::string_view reason) { return reason.substr(0, kInjectedFault.size()) == kInjectedFault; }

// A fault that a later call of the same kind may not meet again.
inline bool isPassingFault(std::string_view reason) {
    if (!isInjectedFault(reason)) return false;
    const std::string_view what = reason.substr(kInjectedFault.size());
    return what.substr(0, kCompletesLate.size()) == kCompletesLate || what == kAllDropped;
}

inline bool isUnplug(std::string_view reason) {
    return isInjectedFault(reason) && reason.find(kWasUnplugged) != std::string_view::npos;
}

}  // namespace emulon::scenario
