/*
 * Applies a unit's scenario faults around each call on it. before() records the call's start and
 * delay and may turn it away; after() lets the faults change the result, then holds the return
 * back for the delay. The record is thread-local, so calls on different threads do not mix.
 */
#include "api/fault_hook.h"

#include <optional>

#include "api/unit_seam.h"
#include "api/unit_table.h"
#include "scenario/runtime/call_delay.h"
#include "scenario/runtime/unit_faults.h"

namespace emulon::api {

namespace {

// What before() learnt of the call under way, for after(). Calls do not nest.
struct CallUnderWay {
    ExportedFunction function;
    uint32_t start;
    double delayMs;
};
thread_local std::optional<CallUnderWay> tCall;

class FaultHook final : public UnitCallHook {
public:
    bool before(const UnitCall& call, EmulonObject& unit) override {
        // An operation that throws never reaches after(), so its record may still be here.
        tCall.reset();
        scenario::UnitFaults* faults = unitTable().faultsOf(call.handle);
        if (faults == nullptr) return true;
        // The delay is copied now because a close removes the faults before after() runs.
        const CallUnderWay underWay{call.function, scenario::callStartTick(), faults->delayOf(call.function)};
        if (!faults->admit(call.function, unit, call.read)) {
            scenario::returnNoEarlier(underWay.start, underWay.delayMs);
            return false;
        }
        tCall = underWay;
        return true;
    }

    int64_t after(const UnitCall& call, int64_t result) override {
        if (!tCall) return result;
        const CallUnderWay underWay = *tCall;
        tCall.reset();
        // A closed unit took its faults with it.
        scenario::UnitFaults* faults = unitTable().faultsOf(call.handle);
        EmulonObject* unit = unitTable().find(call.handle);
        // After a successful close the result stands unsettled, but the delay below still applies.
        if (faults != nullptr && unit != nullptr) result = faults->settle(underWay.function, result, *unit, call.read);
        scenario::returnNoEarlier(underWay.start, underWay.delayMs);
        return result;
    }
};

FaultHook gFaultHook;

}  // namespace

void installFaultHook() noexcept { setUnitCallHook(&gFaultHook); }

}  // namespace emulon::api
