// The faults of one open unit in force: the route through the boundary asks
// before each call whether a fault refuses it, and tells after it what the
// call did. No operation of the unit knows about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "acquisition/read_buffers.h"
#include "scenario/faults.h"

namespace emulon {
class EmulonObject;
}  // namespace emulon

namespace emulon::scenario {

class UnitFaults {
public:
    // For unit handle, opened just now; seed: the unit's, if it has one.
    UnitFaults(FaultPlan plan, int16_t handle, const char* modelName, std::optional<uint64_t> seed,
               const EmulonObject& unit);

    // Before a call of function: false when a fault refuses it, with the
    // reason recorded. Counts the call.
    bool admit(ExportedFunction function, EmulonObject& unit, const ReadBuffers* read);
    // After a call that admit() let through: returns its result, or what a
    // fault makes of it (a read loses its dropped samples).
    int64_t settle(ExportedFunction function, int64_t result, EmulonObject& unit, const ReadBuffers* read);

    // The real ms by which the calls of function return late.
    double delayOf(ExportedFunction function) const { return plan_.delayOf(function); }

private:
    bool refusedByFail(ExportedFunction function, uint64_t call);
    bool refusedByReady(const EmulonObject& unit) const;
    int64_t dropFromRead(int64_t count, const EmulonObject& unit, const ReadBuffers& read) const;
    void unplug(EmulonObject& unit, std::string reason);
    // A read whose every sample is dropped fails, so it must leave the
    // caller's buffers as they were: they are kept until it is known.
    void keepBuffers(const EmulonObject& unit, const ReadBuffers& read);
    // Puts back what the caller's buffers held from position `from` to `to`.
    void restoreBuffers(const ReadBuffers& read, int64_t from, int64_t to) const;

    FaultPlan plan_;
    int16_t handle_;
    std::string modelName_;
    std::optional<uint64_t> seed_;
    uint64_t unseededState_;  // the draws of a unit without a seed
    uint32_t openTick_;       // the unit's own time at its open
    uint64_t calls_[kExportedFunctionCount] = {};
    uint64_t captures_ = 0;
    bool unplugged_ = false;
    std::string unplugReason_;
    std::vector<int16_t> keptChannels_[kMaxChannels];
    std::vector<int32_t> keptTimes_;
    int16_t keptOverflow_ = 0;
};

}  // namespace emulon::scenario
