// The layer through which a scenario's faults act: a hook on the seam of the
// per-unit exports, which asks the faults of the unit called, if it has any.
#pragma once

namespace emulon::api {

// Sets the hook, once the first unit with faults opens; it stays, and lets
// the calls of units without faults through at once.
void installFaultHook() noexcept;

}  // namespace emulon::api
