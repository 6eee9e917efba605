/*
 * Snapshots one unit and compares two snapshots. The constructor reads the unit's settings and
 * capture state through its accessors and calls the query functions on the same handle;
 * differenceFrom then goes through both snapshots group by group and stops at the first mismatch.
 * Both snapshots should come from the same unit, because the signal sources are paired by index.
 */
#include "unit_observation.h"

#include <cstring>

#include "instrument/emulon_object.h"

namespace emulon::fuzz {

namespace {

// Compares bits, not values: 0.0f gives 0 and -0.0f gives 0x80000000, so a change of sign shows
// although == calls them equal.
uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The random failure scenario exempts these four functions through observes(). A query added here
// needs adding there too, or an injected failure would pass for a change of the unit.
QueryObservation observeQueries(int16_t handle, const DeviceDescriptor& model) {
    QueryObservation seen;
    char name[64] = {};
    EmulonGetUnitInfo(handle, name, sizeof name, EMULON_INFO_MODEL_NAME);
    seen.modelName = name;
    EmulonGetMinMaxADC(handle, &seen.minAdc, &seen.maxAdc);
    EmulonGetMaxOversample(handle, &seen.maxOversample);
    // The fastest timebases depend most on the enabled channels and ETS.
    const std::array<int16_t, 4> timebases = {0, 1, 2, static_cast<int16_t>(model.timebaseCount - 1)};
    // With a timebaseCount of 20 this asks for 0, 1, 2 and 19; with 3 it asks for 2 twice.
    for (std::size_t i = 0; i < timebases.size(); ++i) {
        float interval = 0.0f;
        QueryObservation::Timebase& answer = seen.timebases[i];
        // Fixed start values, so an output the call leaves unwritten reads the same in every
        // snapshot.
        answer.units = -1;
        answer.maxSamples = -1;
        answer.result = EmulonGetTimebase(handle, timebases[i], 1, &interval, &answer.units, 1, &answer.maxSamples);
        answer.interval = bitsOf(interval);
    }
    return seen;
}

}  // namespace

// Members initialise in declaration order: the queries run after the scalar settings are read, but
// before the body fills channels and sources.
UnitObservation::UnitObservation(int16_t handle, EmulonObject& unit)
    : triggerSource(unit.settings().triggerSource),
      triggerDirection(unit.settings().triggerDirection),
      autoTriggerMs(unit.settings().autoTriggerMs),
      etsMode(unit.settings().etsMode),
      triggerThreshold(unit.settings().triggerThreshold),
      triggerDelay(unit.settings().triggerDelay),
      etsCycles(unit.settings().etsCycles),
      blockTimebase(unit.blockCapture().timebase),
      blockOversample(unit.blockCapture().oversample),
      readyTick(unit.blockCapture().readyTick),
      streaming(unit.stream().active),
      windowed(unit.stream().windowed),
      streamStartTick(unit.stream().startTick),
      lastReadTick(unit.stream().lastReadTick),
      streamIntervalMs(unit.stream().intervalMs),
      queries(observeQueries(handle, unit.descriptor())) {
    for (int32_t c = 0; c < unit.descriptor().channelCount; ++c) {
        const ChannelSettings& channel = unit.channel(c);
        channels.push_back({channel.enabled, channel.dcCoupled, channel.rangeIndex});
    }
    for (int32_t s = 0; s < unit.sourceCount(); ++s) {
        const SignalGenerator& source = *unit.signalSource(s);
        // Filled by position, so the order must follow SourceObservation's members; two swapped
        // bools would still compile.
        sources.push_back({source.on(), bitsOf(source.frequency()), bitsOf(source.amplitude()), bitsOf(source.offset()),
                           source.waveType(), source.dcCoupled(), source.isTriggerSource(), source.rising(),
                           source.autoTriggerMs(), source.triggerDelay()});
    }
}

std::string UnitObservation::differenceFrom(const UnitObservation& other) const {
    if (std::tie(triggerSource, triggerDirection, autoTriggerMs, triggerThreshold, triggerDelay) !=
        std::tie(other.triggerSource, other.triggerDirection, other.autoTriggerMs, other.triggerThreshold,
                 other.triggerDelay))
        return "trigger settings";
    if (std::tie(etsMode, etsCycles) != std::tie(other.etsMode, other.etsCycles)) return "ETS settings";
    if (std::tie(blockTimebase, blockOversample, readyTick) !=
        std::tie(other.blockTimebase, other.blockOversample, other.readyTick))
        return "block capture";
    if (std::tie(streaming, windowed, streamStartTick, lastReadTick, streamIntervalMs) !=
        std::tie(other.streaming, other.windowed, other.streamStartTick, other.lastReadTick, other.streamIntervalMs))
        return "streaming state";
    if (channels != other.channels) return "channel settings";
    for (std::size_t s = 0; s < sources.size(); ++s) {
        if (sources[s].fields() != other.sources[s].fields()) return "signal source " + std::to_string(s);
    }
    // Compared last, so a changed channel that also alters the timebase answers is reported as
    // channel settings.
    if (queries.fields() != other.queries.fields()) return "query answers";
    return {};
}

}  // namespace emulon::fuzz
