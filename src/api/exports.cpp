// The exported functions: each looks its unit up, forwards to one operation
// and lets no exception out.
#include <utility>

#include "Emulon.h"
#include "api/text_copy.h"
#include "api/unit_info.h"
#include "api/unit_table.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"

namespace emulon {
namespace {

// Runs body; any exception becomes the failure result 0.
template <typename Result, typename Body>
Result guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return Result{0};
    }
}

// Runs operation on the unit of handle, or returns 0 when there is none.
template <typename Result, typename Operation>
Result withUnit(int16_t handle, Operation&& operation) noexcept {
    return guarded<Result>([&]() -> Result {
        EmulonObject* unit = unitTable().find(handle);
        if (unit == nullptr) return Result{0};
        return operation(*unit);
    });
}

}  // namespace
}  // namespace emulon

using emulon::EmulonObject;
using emulon::withUnit;

extern "C" {

int16_t EMULON_CALL EmulonCloseUnit(int16_t handle) {
    return emulon::guarded<int16_t>([&] { return emulon::unitTable().close(handle); });
}

int16_t EMULON_CALL EmulonGetEmulatedDevices(char* string, int32_t stringLength, int16_t deviceIndex) {
    return emulon::guarded<int16_t>([&]() -> int16_t {
        const emulon::DeviceCatalogue& catalogue = emulon::DeviceCatalogue::instance();
        if (deviceIndex < 0 || deviceIndex + 1 > catalogue.size()) return 0;
        if (string != nullptr) emulon::copyText(string, stringLength, catalogue.at(deviceIndex).name);
        return 1;
    });
}

int16_t EMULON_CALL EmulonGetMaxOversample(int16_t handle, int32_t* maxOversample) {
    return emulon::guarded<int16_t>([&] { return emulon::getMaxOversample(handle, maxOversample); });
}

int16_t EMULON_CALL EmulonGetMinMaxADC(int16_t handle, int32_t* minAdc, int32_t* maxAdc) {
    return emulon::guarded<int16_t>([&] { return emulon::getMinMaxAdc(handle, minAdc, maxAdc); });
}

int16_t EMULON_CALL EmulonGetTimebase(int16_t handle, int16_t timebase, int32_t sampleCount, float* timeInterval,
                                      int16_t* timeUnits, int16_t oversample, int32_t* maxSamples) {
    return withUnit<int16_t>(handle, [&](EmulonObject& unit) {
        return unit.getTimebase(timebase, sampleCount, timeInterval, timeUnits, oversample, maxSamples);
    });
}

int16_t EMULON_CALL EmulonGetTimebaseStateless(int16_t handle, int16_t channelMask, int16_t etsMode, int16_t etsCycles,
                                               int16_t timebase, int32_t sampleCount, float* timeInterval,
                                               int16_t* timeUnits, int16_t oversample, int32_t* maxSamples) {
    return withUnit<int16_t>(handle, [&](EmulonObject& unit) {
        return unit.getTimebaseStateless(channelMask, etsMode, etsCycles, timebase, sampleCount, timeInterval,
                                         timeUnits, oversample, maxSamples);
    });
}

int32_t EMULON_CALL EmulonGetTimesAndValues(int16_t handle, int32_t* times, int16_t* bufferA, int16_t* bufferB,
                                            int16_t* bufferC, int16_t* bufferD, int16_t* overflow, int16_t timeUnits,
                                            int32_t sampleCount) {
    return withUnit<int32_t>(handle, [&](EmulonObject& unit) {
        int16_t* const buffers[emulon::kMaxChannels] = {bufferA, bufferB, bufferC, bufferD};
        return unit.getTimesAndValues(times, buffers, overflow, timeUnits, sampleCount);
    });
}

int16_t EMULON_CALL EmulonGetUnitInfo(int16_t handle, char* string, int16_t stringLength, int16_t info) {
    return emulon::guarded<int16_t>([&] { return emulon::getUnitInfo(handle, string, stringLength, info); });
}

int32_t EMULON_CALL EmulonGetValues(int16_t handle, int16_t* bufferA, int16_t* bufferB, int16_t* bufferC,
                                    int16_t* bufferD, int16_t* overflow, int32_t sampleCount) {
    return EmulonGetTimesAndValues(handle, nullptr, bufferA, bufferB, bufferC, bufferD, overflow, 0, sampleCount);
}

int16_t EMULON_CALL EmulonOpenUnit(int16_t deviceIndex) {
    return emulon::guarded<int16_t>([&] { return emulon::unitTable().open(deviceIndex); });
}

int16_t EMULON_CALL EmulonReady(int16_t handle) {
    return withUnit<int16_t>(handle, [&](EmulonObject& unit) { return unit.ready(); });
}

int16_t EMULON_CALL EmulonRunBlock(int16_t handle, int32_t sampleCount, int16_t timebase, int16_t oversample,
                                   int32_t* captureTime) {
    return withUnit<int16_t>(
        handle, [&](EmulonObject& unit) { return unit.runBlock(sampleCount, timebase, oversample, captureTime); });
}

int16_t EMULON_CALL EmulonRunStreaming(int16_t handle, int16_t sampleIntervalMs, int32_t /*reserved*/,
                                       int16_t windowed) {
    return withUnit<int16_t>(handle, [&](EmulonObject& unit) { return unit.runStreaming(sampleIntervalMs, windowed); });
}

int16_t EMULON_CALL EmulonSetChannel(int16_t handle, int16_t channel, int16_t enabled, int16_t dcCoupled,
                                     int16_t range) {
    return withUnit<int16_t>(handle,
                             [&](EmulonObject& unit) { return unit.setChannel(channel, enabled, dcCoupled, range); });
}

int32_t EMULON_CALL EmulonSetEts(int16_t handle, int16_t mode, int16_t /*reserved*/, int16_t etsCycles) {
    return withUnit<int32_t>(handle, [&](EmulonObject& unit) { return unit.setEts(mode, etsCycles); });
}

int32_t EMULON_CALL EmulonSetSiggen(int16_t handle, int16_t on, int16_t channel, float frequency, float amplitude,
                                    float offset, int16_t waveType) {
    return withUnit<int32_t>(handle, [&](EmulonObject& unit) {
        return unit.setSiggen(on, channel, frequency, amplitude, offset, waveType);
    });
}

int16_t EMULON_CALL EmulonSetTrigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                                     int16_t delay, int16_t autoTriggerMs) {
    return withUnit<int16_t>(handle, [&](EmulonObject& unit) {
        return unit.setTrigger(source, threshold, direction, delay, autoTriggerMs);
    });
}

int16_t EMULON_CALL EmulonStop(int16_t handle) {
    return withUnit<int16_t>(handle, [&](EmulonObject& unit) { return unit.stop(); });
}

}  // extern "C"
