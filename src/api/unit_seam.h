// The seam of the per-unit exports. Every export that names a unit by its
// handle takes one route (api/call_route.h): find the unit, ask the hook,
// run the unit's operation, tell the hook. Nothing sets a hook by default;
// without one the route costs a load and a branch.
//
// A layer that acts on calls (faults on cue: a unit unplugged, a call that
// fails, a delay) implements UnitCallHook and installs it with
// setUnitCallHook(). Its before() may refuse a call (calling refuse() first,
// so that the trace says why) or wait; its after() may replace the result.
// Both run on the caller's thread, inside the export's guard: an exception
// fails the call with 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "acquisition/read_buffers.h"
#include "trace/exported_functions.h"

namespace emulon {

class EmulonObject;

struct UnitCall {
    ExportedFunction function;
    int16_t handle;
    const ReadBuffers* read;  // a read's output buffers; nullptr for every other call
};

class UnitCallHook {
public:
    // The unit is open. False: the call returns 0 and the operation does not run.
    virtual bool before(const UnitCall& call, EmulonObject& unit) = 0;
    // The operation ran and returned result; what after() returns is the
    // call's result. The unit may be gone by now (EmulonCloseUnit).
    virtual int64_t after(const UnitCall& call, int64_t result) = 0;

protected:
    ~UnitCallHook() = default;
};

namespace detail {
extern std::atomic<UnitCallHook*> gUnitCallHook;
}  // namespace detail

// nullptr removes the hook. The hook must outlive its use by the exports.
void setUnitCallHook(UnitCallHook* hook) noexcept;
inline UnitCallHook* unitCallHook() noexcept { return detail::gUnitCallHook.load(std::memory_order_acquire); }

}  // namespace emulon
