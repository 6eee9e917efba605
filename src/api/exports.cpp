// The exported functions: each takes the one route of api/call_route.h to
// one operation, of the unit its handle names where it names one.
#include "Emulon.h"
#include "api/call_route.h"
#include "api/unit_info.h"
#include "api/unit_table.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"
#include "scenario/runtime/call_delay.h"
#include "scenario/runtime/open_settings.h"

namespace emulon {
namespace {

// The operations whose C form differs from the unit's: a reserved
// parameter that is only traced, a handle that the close frees. (The reads
// gather their four buffers once, below, for the seam and the unit alike.)

int16_t runStreaming(EmulonObject& unit, int16_t sampleIntervalMs, int32_t /*reserved*/, int16_t windowed) {
    // onUnit invokes its operation with every traced value, so this wrapper has to accept all
    // three although the unit takes two.
    return unit.runStreaming(sampleIntervalMs, windowed);
}

int32_t setEts(EmulonObject& unit, int16_t mode, int16_t /*reserved*/, int16_t etsCycles) {
    return unit.setEts(mode, etsCycles);
}

int16_t openUnit(int16_t deviceIndex) {
    // Declared ahead of the return, so it outlives the open that it is passed to.
    scenario::DelayedReturn delayed;
    return unitTable().open(deviceIndex, delayed);
}

// The catalogue listing, late where a scenario delays it for the model it names.
int16_t listModel(char* string, int32_t stringLength, int16_t deviceIndex) {
    scenario::DelayedReturn delayed;
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    // Guards at() alone: -1 or an index equal to size() gives no name, and the delay is then
    // looked up with nullptr in its place.
    const bool named = deviceIndex >= 0 && deviceIndex < catalogue.size();
    delayed.delayBy(scenario::modelCallDelay(ExportedFunction::EmulonGetEmulatedDevices,
                                             named ? catalogue.at(deviceIndex).name : nullptr));
    // The index goes on unchanged, even when it names no model, so the answer for such an index is
    // left to getEmulatedDevices.
    return getEmulatedDevices(string, stringLength, deviceIndex);
}

}  // namespace
}  // namespace emulon

using emulon::EmulonObject;
using emulon::ExportedFunction;
using emulon::api::call;
using emulon::api::onUnit;
using emulon::api::onUnitIfOpen;
using emulon::api::onUnitReading;

extern "C" {

int16_t EMULON_CALL EmulonCloseUnit(int16_t handle) {
    // The operation ignores its unit and removes by handle, which the lambda captures because
    // onUnit passes on only the values after the handle. The unit may be gone once remove()
    // returns, so nothing later in the call may use that reference; a hook's after() has to look
    // the handle up again. If before() turns the call away, the unit stays open.
    return onUnit(
        ExportedFunction::EmulonCloseUnit, [handle](EmulonObject&) { return emulon::unitTable().remove(handle); },
        EMULON_ARGUMENTS(handle));
}

int16_t EMULON_CALL EmulonGetEmulatedDevices(char* string, int32_t stringLength, int16_t deviceIndex) {
    // A listing has no handle and so never passes the unit hook, which is why listModel applies
    // its delay itself.
    return call(ExportedFunction::EmulonGetEmulatedDevices, emulon::listModel,
                EMULON_ARGUMENTS(string, stringLength, deviceIndex));
}

int16_t EMULON_CALL EmulonGetMaxOversample(int16_t handle, int32_t* maxOversample) {
    // EMULON_ARGUMENTS expands to the text "handle, maxOversample" and then the two parameters.
    // onUnit takes the handle off the front and std::invoke gives the rest to the member function,
    // so the handle must come first and the others in the member's own order.
    return onUnit(ExportedFunction::EmulonGetMaxOversample, &EmulonObject::getMaxOversample,
                  EMULON_ARGUMENTS(handle, maxOversample));
}

int16_t EMULON_CALL EmulonGetMinMaxADC(int16_t handle, int32_t* minAdc, int32_t* maxAdc) {
    // With a handle that names no open unit the operation never runs: the call returns 0 and
    // writes neither *minAdc nor *maxAdc.
    return onUnit(ExportedFunction::EmulonGetMinMaxADC, &EmulonObject::getMinMaxAdc,
                  EMULON_ARGUMENTS(handle, minAdc, maxAdc));
}

int16_t EMULON_CALL EmulonGetTimebase(int16_t handle, int16_t timebase, int32_t sampleCount, float* timeInterval,
                                      int16_t* timeUnits, int16_t oversample, int32_t* maxSamples) {
    return onUnit(ExportedFunction::EmulonGetTimebase, &EmulonObject::getTimebase,
                  EMULON_ARGUMENTS(handle, timebase, sampleCount, timeInterval, timeUnits, oversample, maxSamples));
}

int16_t EMULON_CALL EmulonGetTimebaseStateless(int16_t handle, int16_t channelMask, int16_t etsMode, int16_t etsCycles,
                                               int16_t timebase, int32_t sampleCount, float* timeInterval,
                                               int16_t* timeUnits, int16_t oversample, int32_t* maxSamples) {
    // The channels and ETS settings come as parameters, yet the handle must still name an open
    // unit. This is the longest list here: its ten names make 111 characters, as the preprocessor
    // turns the line break into one space. ArgumentNames keeps 255 and cuts off what lies beyond.
    return onUnit(ExportedFunction::EmulonGetTimebaseStateless, &EmulonObject::getTimebaseStateless,
                  EMULON_ARGUMENTS(handle, channelMask, etsMode, etsCycles, timebase, sampleCount, timeInterval,
                                   timeUnits, oversample, maxSamples));
}

int32_t EMULON_CALL EmulonGetTimesAndValues(int16_t handle, int32_t* times, int16_t* bufferA, int16_t* bufferB,
                                            int16_t* bufferC, int16_t* bufferD, int16_t* overflow, int16_t timeUnits,
                                            int32_t sampleCount) {
    // The position is the channel number, as synthesiseChannels looks up buffers[c]: bufferC must
    // stay at index 2.
    int16_t* const buffers[emulon::kMaxChannels] = {bufferA, bufferB, bufferC, bufferD};
    // Both objects live in this stack frame and are passed on by address, so neither the hook nor
    // the unit may keep them after the call.
    const emulon::ReadBuffers read{times, buffers, overflow, sampleCount};
    return onUnitReading(
        &read, ExportedFunction::EmulonGetTimesAndValues,
        [&read, timeUnits](EmulonObject& unit) { return unit.getTimesAndValues(read, timeUnits); },
        EMULON_ARGUMENTS(handle, times, bufferA, bufferB, bufferC, bufferD, overflow, timeUnits, sampleCount));
}

int16_t EMULON_CALL EmulonGetUnitInfo(int16_t handle, char* string, int16_t stringLength, int16_t info) {
    // A handle without a unit still reaches getUnitInfo, with nullptr for the unit and without
    // passing the hook; onUnit would return 0 before asking it.
    return onUnitIfOpen(ExportedFunction::EmulonGetUnitInfo, emulon::getUnitInfo,
                        EMULON_ARGUMENTS(handle, string, stringLength, info));
}

int32_t EMULON_CALL EmulonGetValues(int16_t handle, int16_t* bufferA, int16_t* bufferB, int16_t* bufferC,
                                    int16_t* bufferD, int16_t* overflow, int32_t sampleCount) {
    int16_t* const buffers[emulon::kMaxChannels] = {bufferA, bufferB, bufferC, bufferD};
    // Null times make this the same read as EmulonGetTimesAndValues without its times:
    // StreamAcquisition::read skips writing them, so the caller has no time unit to give and 0
    // fills its place.
    const emulon::ReadBuffers read{nullptr, buffers, overflow, sampleCount};
    return onUnitReading(
        &read, ExportedFunction::EmulonGetValues,
        [&read](EmulonObject& unit) { return unit.getTimesAndValues(read, 0); },
        EMULON_ARGUMENTS(handle, bufferA, bufferB, bufferC, bufferD, overflow, sampleCount));
}

int16_t EMULON_CALL EmulonOpenUnit(int16_t deviceIndex) {
    // There is no unit to look up yet, so the open bypasses the hook; an exception from it, such
    // as bad_alloc, still ends as 0 in guarded().
    return call(ExportedFunction::EmulonOpenUnit, emulon::openUnit, EMULON_ARGUMENTS(deviceIndex));
}

int16_t EMULON_CALL EmulonReady(int16_t handle) {
    // A 0 can come from the unit, but also from an unknown handle, a caught exception or a hook
    // that turned the call away.
    return onUnit(ExportedFunction::EmulonReady, &EmulonObject::ready, EMULON_ARGUMENTS(handle));
}

int16_t EMULON_CALL EmulonRunBlock(int16_t handle, int32_t sampleCount, int16_t timebase, int16_t oversample,
                                   int32_t* captureTime) {
    // sampleCount stands before timebase here but after it in EmulonGetTimebase. Integers convert
    // implicitly, so a swapped list could still compile.
    return onUnit(ExportedFunction::EmulonRunBlock, &EmulonObject::runBlock,
                  EMULON_ARGUMENTS(handle, sampleCount, timebase, oversample, captureTime));
}

int16_t EMULON_CALL EmulonRunStreaming(int16_t handle, int16_t sampleIntervalMs, int32_t reserved, int16_t windowed) {
    // StreamAcquisition::run takes only a windowed above 0 as set, so -1 asks for an unwindowed
    // stream.
    return onUnit(ExportedFunction::EmulonRunStreaming, emulon::runStreaming,
                  EMULON_ARGUMENTS(handle, sampleIntervalMs, reserved, windowed));
}

int16_t EMULON_CALL EmulonSetChannel(int16_t handle, int16_t channel, int16_t enabled, int16_t dcCoupled,
                                     int16_t range) {
    return onUnit(ExportedFunction::EmulonSetChannel, &EmulonObject::setChannel,
                  EMULON_ARGUMENTS(handle, channel, enabled, dcCoupled, range));
}

int32_t EMULON_CALL EmulonSetEts(int16_t handle, int16_t mode, int16_t reserved, int16_t etsCycles) {
    // The route deduces its result type from the operation, so the wrapper returns int32_t to keep
    // the full width of this export.
    return onUnit(ExportedFunction::EmulonSetEts, emulon::setEts, EMULON_ARGUMENTS(handle, mode, reserved, etsCycles));
}

int32_t EMULON_CALL EmulonSetSiggen(int16_t handle, int16_t on, int16_t channel, float frequency, float amplitude,
                                    float offset, int16_t waveType) {
    // Settings pass the hook too, with null read buffers, and a hook that refuses leaves the
    // unit's operation uncalled.
    return onUnit(ExportedFunction::EmulonSetSiggen, &EmulonObject::setSiggen,
                  EMULON_ARGUMENTS(handle, on, channel, frequency, amplitude, offset, waveType));
}

int16_t EMULON_CALL EmulonSetTrigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                                     int16_t delay, int16_t autoTriggerMs) {
    // Starting a stream clears the trigger, so one set before it has to be set again for a later
    // block.
    return onUnit(ExportedFunction::EmulonSetTrigger, &EmulonObject::setTrigger,
                  EMULON_ARGUMENTS(handle, source, threshold, direction, delay, autoTriggerMs));
}

int16_t EMULON_CALL EmulonStop(int16_t handle) {
    return onUnit(ExportedFunction::EmulonStop, &EmulonObject::stop, EMULON_ARGUMENTS(handle));
}

}  // extern "C"
