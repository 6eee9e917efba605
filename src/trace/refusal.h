// Reasons for failures. A check that makes an exported function fail says
// why through refuse(); the reason is formed only while the call trace is on,
// so with the trace off a refusal costs one branch.
#pragma once

#include <string>
#include <utility>

#include "trace/call_trace.h"

namespace emulon {

// Records the reason (printf-style) for the calling thread's current call
// and returns 0, for `return refuse(...)`. The first reason of a call stands.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
int refuse(const char* format, ...) noexcept;

// As refuse(), for a 0 that answers "not yet" rather than refusing (a capture
// not complete, a stream read with nothing new): a trace of refusals alone
// leaves its line out.
int notYet(const char* reason) noexcept;

// As refuse(), with the reason made by makeText() only when it is recorded.
template <typename MakeText>
int refuseWith(MakeText&& makeText) noexcept {
    if (trace::active()) {
        try {
            trace::recordReason(std::forward<MakeText>(makeText)());
        } catch (...) {
            trace::recordReason("the reason could not be formed (out of memory)");
        }
    }
    return 0;
}

}  // namespace emulon
