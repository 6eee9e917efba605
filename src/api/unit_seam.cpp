#include "api/unit_seam.h"

namespace emulon {

namespace detail {
// Atomic so that a hook may be set from a thread other than the caller's.
std::atomic<UnitCallHook*> gUnitCallHook{nullptr};
}  // namespace detail

void setUnitCallHook(UnitCallHook* hook) noexcept { detail::gUnitCallHook.store(hook, std::memory_order_release); }

}  // namespace emulon
