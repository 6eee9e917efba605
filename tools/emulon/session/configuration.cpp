/*
 * Hands the channel, signal and trigger settings to the driver through Unit and turns a refusal
 * into a CommandError that names the limit that was broken. The list of ConfiguredChannel is what
 * ties the steps together: configureInputs builds it, configureTrigger looks its source up there
 * and may add a disabled entry, and tracesOf and recordingOf derive the traces from it. It stays
 * sorted by channel, and a trace's index is its place among the enabled entries, so order matters
 * throughout. On a refusal, failOnInjectedFault is asked before the settings are blamed, since a
 * scenario's fault can refuse a perfectly valid setting.
 */
#include "configuration.h"

#include <algorithm>
#include <cmath>

#include "Emulon.h"
#include "command_error.h"
#include "injected_fault.h"
#include "number_text.h"
#include "setting_options.h"

namespace emulon::cli {

namespace {

[[noreturn]] void throwRefusal(const std::string& message) { throw CommandError(kExitRefused, message); }

std::string missingChannel(const Unit& unit, const std::string& name) {
    return "channel " + name + " refused: " + unit.model() + " has channels " + unit.channelNames();
}

std::vector<ConfiguredChannel>::iterator findChannel(std::vector<ConfiguredChannel>& channels, int16_t channel) {
    return std::find_if(channels.begin(), channels.end(),
                        [&](const ConfiguredChannel& c) { return c.channel == channel; });
}

// Keeps channels in channel order; a later setting of a channel replaces the earlier.
void applyChannel(const Unit& unit, const ChannelSetting& setting, std::vector<ConfiguredChannel>& channels) {
    // A voltage that matches no range gives -1, and the test below then short-circuits, so the
    // driver is not called with a negative index.
    const int16_t range = rangeIndexOf(setting.rangeVolts);
    const std::string name = Input{false, setting.channel}.name();
    if (range < 0 || !unit.setChannel(setting.channel, setting.enabled, setting.dcCoupled, range)) {
        // With no matching range the driver was not called, so a reason found in its trace now
        // would belong to some earlier call.
        if (range >= 0) failOnInjectedFault("EmulonSetChannel", "channel " + name);
        // Checked before the range is blamed: a channel the model lacks has no allowed ranges, and
        // the message below would end in an empty list.
        if (setting.channel >= unit.channelCount()) throwRefusal(missingChannel(unit, name));
        throwRefusal("range " + output::voltsText(setting.rangeVolts) + " refused on channel " + name + ": " + unit.model() +
               " allows " + rangesText(unit.allowedRanges(setting.channel)));
    }
    const ConfiguredChannel configured{setting.channel, range, setting.enabled, setting.dcCoupled};
    // The list is touched only after the driver has accepted the setting, so it holds what the
    // driver was really given.
    const auto same = findChannel(channels, setting.channel);
    if (same != channels.end()) {
        *same = configured;
        return;
    }
    // The first higher channel marks the place to insert: with A and C held, B goes in before C.
    // When none is higher this is end(), and the channel is appended.
    const auto after = std::find_if(channels.begin(), channels.end(),
                                    [&](const ConfiguredChannel& c) { return c.channel > setting.channel; });
    channels.insert(after, configured);
}

// Sends one signal to the driver and returns at once if it is taken. What follows only sorts out
// why it was not: an injected fault, an input the model lacks, and last the numeric limits.
void applySignal(const Unit& unit, const SignalSetting& signal) {
    // The external input's source is numbered after the channels.
    const int16_t source = signal.input.external ? unit.channelCount() : signal.input.channel;
    if (unit.setSignal(signal.on, source, static_cast<float>(signal.frequency), static_cast<float>(signal.amplitude),
                       static_cast<float>(signal.offset), signal.waveType))
        return;
    failOnInjectedFault("EmulonSetSiggen", "the signal of " + signal.input.name());
    if (signal.input.external) throwRefusal("--siggen ext refused: " + unit.model() + " has no external trigger input");
    if (signal.input.channel >= unit.channelCount()) throwRefusal(missingChannel(unit, signal.input.name()));
    // The input exists by now, so the values are left to blame. The message sets what was asked
    // beside the driver's limits, without working out which of the three failed.
    throwRefusal("--siggen " + signal.input.name() + " refused: frequency " + output::shortestText(signal.frequency) +
           " Hz, amplitude " + output::voltsText(signal.amplitude) + ", offset " + output::voltsText(signal.offset) +
           "; the driver takes 0 to " + output::shortestText(EMULON_MAX_SIGGEN_FREQUENCY) +
           " Hz, an amplitude above 0 up to " + output::voltsText(EMULON_MAX_SIGGEN_AMPLITUDE) + " and an offset of " +
           output::voltsText(-EMULON_MAX_SIGGEN_OFFSET) + " to " + output::voltsText(EMULON_MAX_SIGGEN_OFFSET));
}

}  // namespace

std::vector<ConfiguredChannel> configureInputs(const Unit& unit, const InstrumentSettings& settings) {
    std::vector<ConfiguredChannel> channels;
    // With no channel given, a default ChannelSetting still goes through applyChannel, so the
    // driver is set explicitly and the list is not left empty.
    if (settings.channels.empty()) applyChannel(unit, ChannelSetting{}, channels);
    // A channel given twice is also set twice in the driver, in the order given, so the last
    // setting wins there just as it does in the list.
    for (const auto& setting : settings.channels) applyChannel(unit, setting, channels);
    for (const auto& signal : settings.signals) applySignal(unit, signal);
    return channels;
}

// May add to channels, so references and iterators into it do not survive this call. The added
// entry is disabled and therefore shifts no trace index.
output::TriggerMark configureTrigger(const Unit& unit, const TriggerSetting& trigger,
                                     std::vector<ConfiguredChannel>& channels) {
    const std::string name = trigger.source.name();
    double fullScale = rangeVolts(EMULON_EXTERNAL_TRIGGER_RANGE);
    // Stays -1 when the source has no trace of its own: the external input, or a channel that is
    // not enabled.
    int traceIndex = -1;
    if (!trigger.source.external) {
        if (findChannel(channels, trigger.source.channel) == channels.end()) {
            ChannelSetting idle;
            idle.channel = trigger.source.channel;
            idle.enabled = false;
            applyChannel(unit, idle, channels);
        }
        // Looked up again rather than kept from the test above, because applyChannel may have
        // inserted an entry and so invalidated earlier iterators.
        const auto source = findChannel(channels, trigger.source.channel);
        fullScale = rangeVolts(source->range);
        int enabledBefore = 0;
        // Disabled channels get no trace, so only enabled ones before the source count. With A on,
        // B off and C on as the source, the result is 1, which is C's place in the traces A, C.
        for (auto c = channels.begin(); c != source; ++c) enabledBefore += c->enabled ? 1 : 0;
        if (source->enabled) traceIndex = enabledBefore;
    }
    if (std::fabs(trigger.levelVolts) > fullScale)
        throwRefusal("trigger level " + output::voltsText(trigger.levelVolts) + " refused: beyond the +/-" +
               output::voltsText(fullScale) + " range of " + name);
    // Counts as the driver scales them: full scale is one count past the largest.
    const double perFullScale = unit.maxAdc() + 1.0;
    // If maxAdc is 32767, 1 V on a 2 V range gives 0.5 * 32768 = 16384 counts. A level of exactly
    // 2 V passes the check above and gives 32768, which the clamp brings back to 32767 so that it
    // fits the int16_t passed on.
    const double counts = std::clamp(std::round(trigger.levelVolts / fullScale * perFullScale),
                                     static_cast<double>(unit.minAdc()), static_cast<double>(unit.maxAdc()));
    const int16_t source =
        trigger.source.external ? static_cast<int16_t>(EMULON_TRIGGER_EXTERNAL) : trigger.source.channel;
    if (!unit.setTrigger(source, static_cast<int16_t>(counts), trigger.rising,
                         static_cast<int16_t>(trigger.delayPercent), static_cast<int16_t>(trigger.autoTriggerMs))) {
        // Asked first, so that a fault is not reported as a bad source, delay or auto-trigger
        // time.
        failOnInjectedFault("EmulonSetTrigger", "the trigger on " + name);
        if (trigger.source.external)
            throwRefusal("trigger source ext refused: " + unit.model() + " has no external trigger input");
        if (std::abs(trigger.delayPercent) > EMULON_MAX_TRIGGER_DELAY)
            throwRefusal("trigger delay " + std::to_string(trigger.delayPercent) + "% refused: the delay runs from -" +
                   std::to_string(EMULON_MAX_TRIGGER_DELAY) + " to " + std::to_string(EMULON_MAX_TRIGGER_DELAY) + "%");
        if (trigger.autoTriggerMs > EMULON_MAX_AUTO_TRIGGER_MS)
            throwRefusal("auto-trigger time " + std::to_string(trigger.autoTriggerMs) + " ms refused: it runs from 0 to " +
                   std::to_string(EMULON_MAX_AUTO_TRIGGER_MS) + " ms");
        throwRefusal("trigger " + name + " refused by the driver");
    }
    return output::TriggerMark{name, traceIndex, trigger.levelVolts, trigger.rising, trigger.delayPercent};
}

output::Recording recordingOf(const Unit& unit, const std::vector<ConfiguredChannel>& channels) {
    output::Recording recording;
    recording.model = unit.model();
    recording.countsPerFullScale = unit.maxAdc() + 1.0;
    recording.traces = tracesOf(channels);
    // Ends with the exit code for bad arguments, not the one for refusals: the driver accepted the
    // channels, but the request leaves nothing to capture.
    if (recording.traces.empty())
        throw CommandError(kExitBadArguments, "no channel is enabled; a capture needs one");
    return recording;
}

std::vector<output::Trace> tracesOf(const std::vector<ConfiguredChannel>& channels) {
    std::vector<output::Trace> traces;
    for (const auto& channel : channels)
        if (channel.enabled) {
            output::Trace trace;
            // A trace is named by the first character of the input's name alone.
            trace.name = Input{false, channel.channel}.name()[0];
            trace.fullScaleVolts = rangeVolts(channel.range);
            trace.dcCoupled = channel.dcCoupled;
            traces.push_back(trace);
        }
    return traces;
}

}  // namespace emulon::cli
