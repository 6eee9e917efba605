// The exported functions: each looks its unit up, forwards to one operation
// and lets no exception out. While the call trace is on, each call also
// leaves a line there with its arguments, result and the reason for a 0.
#include <exception>
#include <new>
#include <utility>

#include "Emulon.h"
#include "api/text_copy.h"
#include "api/unit_info.h"
#include "api/unit_table.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"
#include "platform/tick.h"
#include "trace/call_trace.h"
#include "trace/refusal.h"

namespace emulon {
namespace {

using Arguments = std::initializer_list<trace::Argument>;

// Runs body; any exception becomes the failure result 0.
template <typename Result, typename Body>
Result guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        refuse("out of memory");
    } catch (const std::exception& error) {
        refuse("an internal failure: %s", error.what());
    } catch (...) {
        refuse("an internal failure");
    }
    return Result{0};
}

// Runs body as guarded() does. With the trace on, hands describe() a writer
// of the call's line, for the arguments that describe() lists: they are not
// even gathered while it is off.
template <typename Result, typename Body, typename Describe>
Result traced(const char* function, Body&& body, Describe&& describe) noexcept {
    if (!trace::active()) return guarded<Result>(std::forward<Body>(body));
    const trace::CallReason reason;
    const uint32_t tick = platform::tickCount();
    const Result result = guarded<Result>(std::forward<Body>(body));
    describe([&](Arguments arguments) { trace::writeCall(function, arguments, result, tick, reason); });
    return result;
}

// Runs operation on the unit of handle, or returns 0 when there is none.
template <typename Result, typename Operation>
Result withUnit(int16_t handle, Operation&& operation) {
    EmulonObject* unit = unitTable().findOrRefuse(handle);
    if (unit == nullptr) return Result{0};
    return operation(*unit);
}

// traced() of an operation on the unit of handle.
template <typename Result, typename Operation, typename Describe>
Result tracedOnUnit(const char* function, int16_t handle, Operation&& operation, Describe&& describe) noexcept {
    return traced<Result>(
        function, [&] { return withUnit<Result>(handle, operation); }, std::forward<Describe>(describe));
}

int32_t getValues(int16_t handle, int32_t* times, int16_t* const (&buffers)[kMaxChannels], int16_t* overflow,
                  int16_t timeUnits, int32_t sampleCount) {
    return withUnit<int32_t>(handle, [&](EmulonObject& unit) {
        return unit.getTimesAndValues(times, buffers, overflow, timeUnits, sampleCount);
    });
}

}  // namespace
}  // namespace emulon

using emulon::EmulonObject;
using emulon::traced;
using emulon::tracedOnUnit;

extern "C" {

int16_t EMULON_CALL EmulonCloseUnit(int16_t handle) {
    return traced<int16_t>(
        __func__, [&] { return emulon::unitTable().close(handle); },
        [&](auto write) {
            write({{"handle", handle}});
        });
}

int16_t EMULON_CALL EmulonGetEmulatedDevices(char* string, int32_t stringLength, int16_t deviceIndex) {
    return traced<int16_t>(
        __func__,
        [&]() -> int16_t {
            const emulon::DeviceCatalogue& catalogue = emulon::DeviceCatalogue::instance();
            if (deviceIndex < 0 || deviceIndex + 1 > catalogue.size()) {
                return emulon::refuse("device index %d names no model (0..%d)", deviceIndex, catalogue.size() - 1);
            }
            if (string != nullptr) emulon::copyText(string, stringLength, catalogue.at(deviceIndex).name);
            return 1;
        },
        [&](auto write) {
            write({{"string", string}, {"stringLength", stringLength}, {"deviceIndex", deviceIndex}});
        });
}

int16_t EMULON_CALL EmulonGetMaxOversample(int16_t handle, int32_t* maxOversample) {
    return traced<int16_t>(
        __func__, [&] { return emulon::getMaxOversample(handle, maxOversample); },
        [&](auto write) {
            write({{"handle", handle}, {"maxOversample", maxOversample}});
        });
}

int16_t EMULON_CALL EmulonGetMinMaxADC(int16_t handle, int32_t* minAdc, int32_t* maxAdc) {
    return traced<int16_t>(
        __func__, [&] { return emulon::getMinMaxAdc(handle, minAdc, maxAdc); },
        [&](auto write) {
            write({{"handle", handle}, {"minAdc", minAdc}, {"maxAdc", maxAdc}});
        });
}

int16_t EMULON_CALL EmulonGetTimebase(int16_t handle, int16_t timebase, int32_t sampleCount, float* timeInterval,
                                      int16_t* timeUnits, int16_t oversample, int32_t* maxSamples) {
    return tracedOnUnit<int16_t>(
        __func__, handle,
        [&](EmulonObject& unit) {
            return unit.getTimebase(timebase, sampleCount, timeInterval, timeUnits, oversample, maxSamples);
        },
        [&](auto write) {
            write({{"handle", handle},
                   {"timebase", timebase},
                   {"sampleCount", sampleCount},
                   {"timeInterval", timeInterval},
                   {"timeUnits", timeUnits},
                   {"oversample", oversample},
                   {"maxSamples", maxSamples}});
        });
}

int16_t EMULON_CALL EmulonGetTimebaseStateless(int16_t handle, int16_t channelMask, int16_t etsMode, int16_t etsCycles,
                                               int16_t timebase, int32_t sampleCount, float* timeInterval,
                                               int16_t* timeUnits, int16_t oversample, int32_t* maxSamples) {
    return tracedOnUnit<int16_t>(
        __func__, handle,
        [&](EmulonObject& unit) {
            return unit.getTimebaseStateless(channelMask, etsMode, etsCycles, timebase, sampleCount, timeInterval,
                                             timeUnits, oversample, maxSamples);
        },
        [&](auto write) {
            write({{"handle", handle},
                   {"channelMask", channelMask},
                   {"etsMode", etsMode},
                   {"etsCycles", etsCycles},
                   {"timebase", timebase},
                   {"sampleCount", sampleCount},
                   {"timeInterval", timeInterval},
                   {"timeUnits", timeUnits},
                   {"oversample", oversample},
                   {"maxSamples", maxSamples}});
        });
}

int32_t EMULON_CALL EmulonGetTimesAndValues(int16_t handle, int32_t* times, int16_t* bufferA, int16_t* bufferB,
                                            int16_t* bufferC, int16_t* bufferD, int16_t* overflow, int16_t timeUnits,
                                            int32_t sampleCount) {
    return traced<int32_t>(
        __func__,
        [&] {
            int16_t* const buffers[emulon::kMaxChannels] = {bufferA, bufferB, bufferC, bufferD};
            return emulon::getValues(handle, times, buffers, overflow, timeUnits, sampleCount);
        },
        [&](auto write) {
            write({{"handle", handle},
                   {"times", times},
                   {"bufferA", bufferA},
                   {"bufferB", bufferB},
                   {"bufferC", bufferC},
                   {"bufferD", bufferD},
                   {"overflow", overflow},
                   {"timeUnits", timeUnits},
                   {"sampleCount", sampleCount}});
        });
}

int16_t EMULON_CALL EmulonGetUnitInfo(int16_t handle, char* string, int16_t stringLength, int16_t info) {
    return traced<int16_t>(
        __func__, [&] { return emulon::getUnitInfo(handle, string, stringLength, info); },
        [&](auto write) {
            write({{"handle", handle}, {"string", string}, {"stringLength", stringLength}, {"info", info}});
        });
}

int32_t EMULON_CALL EmulonGetValues(int16_t handle, int16_t* bufferA, int16_t* bufferB, int16_t* bufferC,
                                    int16_t* bufferD, int16_t* overflow, int32_t sampleCount) {
    return traced<int32_t>(
        __func__,
        [&] {
            int16_t* const buffers[emulon::kMaxChannels] = {bufferA, bufferB, bufferC, bufferD};
            return emulon::getValues(handle, nullptr, buffers, overflow, 0, sampleCount);
        },
        [&](auto write) {
            write({{"handle", handle},
                   {"bufferA", bufferA},
                   {"bufferB", bufferB},
                   {"bufferC", bufferC},
                   {"bufferD", bufferD},
                   {"overflow", overflow},
                   {"sampleCount", sampleCount}});
        });
}

int16_t EMULON_CALL EmulonOpenUnit(int16_t deviceIndex) {
    return traced<int16_t>(
        __func__, [&] { return emulon::unitTable().open(deviceIndex); },
        [&](auto write) {
            write({{"deviceIndex", deviceIndex}});
        });
}

int16_t EMULON_CALL EmulonReady(int16_t handle) {
    return tracedOnUnit<int16_t>(
        __func__, handle, [&](EmulonObject& unit) { return unit.ready(); },
        [&](auto write) {
            write({{"handle", handle}});
        });
}

int16_t EMULON_CALL EmulonRunBlock(int16_t handle, int32_t sampleCount, int16_t timebase, int16_t oversample,
                                   int32_t* captureTime) {
    return tracedOnUnit<int16_t>(
        __func__, handle,
        [&](EmulonObject& unit) { return unit.runBlock(sampleCount, timebase, oversample, captureTime); },
        [&](auto write) {
            write({{"handle", handle},
                   {"sampleCount", sampleCount},
                   {"timebase", timebase},
                   {"oversample", oversample},
                   {"captureTime", captureTime}});
        });
}

int16_t EMULON_CALL EmulonRunStreaming(int16_t handle, int16_t sampleIntervalMs, int32_t reserved, int16_t windowed) {
    // reserved is only traced.
    return tracedOnUnit<int16_t>(
        __func__, handle, [&](EmulonObject& unit) { return unit.runStreaming(sampleIntervalMs, windowed); },
        [&](auto write) {
            write({{"handle", handle},
                   {"sampleIntervalMs", sampleIntervalMs},
                   {"reserved", reserved},
                   {"windowed", windowed}});
        });
}

int16_t EMULON_CALL EmulonSetChannel(int16_t handle, int16_t channel, int16_t enabled, int16_t dcCoupled,
                                     int16_t range) {
    return tracedOnUnit<int16_t>(
        __func__, handle, [&](EmulonObject& unit) { return unit.setChannel(channel, enabled, dcCoupled, range); },
        [&](auto write) {
            write({{"handle", handle},
                   {"channel", channel},
                   {"enabled", enabled},
                   {"dcCoupled", dcCoupled},
                   {"range", range}});
        });
}

int32_t EMULON_CALL EmulonSetEts(int16_t handle, int16_t mode, int16_t reserved, int16_t etsCycles) {
    // reserved is only traced.
    return tracedOnUnit<int32_t>(
        __func__, handle, [&](EmulonObject& unit) { return unit.setEts(mode, etsCycles); },
        [&](auto write) {
            write({{"handle", handle}, {"mode", mode}, {"reserved", reserved}, {"etsCycles", etsCycles}});
        });
}

int32_t EMULON_CALL EmulonSetSiggen(int16_t handle, int16_t on, int16_t channel, float frequency, float amplitude,
                                    float offset, int16_t waveType) {
    return tracedOnUnit<int32_t>(
        __func__, handle,
        [&](EmulonObject& unit) { return unit.setSiggen(on, channel, frequency, amplitude, offset, waveType); },
        [&](auto write) {
            write({{"handle", handle},
                   {"on", on},
                   {"channel", channel},
                   {"frequency", frequency},
                   {"amplitude", amplitude},
                   {"offset", offset},
                   {"waveType", waveType}});
        });
}

int16_t EMULON_CALL EmulonSetTrigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                                     int16_t delay, int16_t autoTriggerMs) {
    return tracedOnUnit<int16_t>(
        __func__, handle,
        [&](EmulonObject& unit) { return unit.setTrigger(source, threshold, direction, delay, autoTriggerMs); },
        [&](auto write) {
            write({{"handle", handle},
                   {"source", source},
                   {"threshold", threshold},
                   {"direction", direction},
                   {"delay", delay},
                   {"autoTriggerMs", autoTriggerMs}});
        });
}

int16_t EMULON_CALL EmulonStop(int16_t handle) {
    return tracedOnUnit<int16_t>(
        __func__, handle, [&](EmulonObject& unit) { return unit.stop(); },
        [&](auto write) {
            write({{"handle", handle}});
        });
}

}  // extern "C"
