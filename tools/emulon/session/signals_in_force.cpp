/*
 * Merges the signals of the unit's scenario with those of the command line into one sorted list.
 * The scenario's inputs go in first, the command's signals then replace or extend them, and inputs
 * the model lacks are removed last, whichever side named them.
 */
#include "signals_in_force.h"

#include <algorithm>

#include "scenario/scenario.h"

namespace emulon::cli {

namespace {

// The scenario numbers its inputs with a special value for the external one; there the channel
// field is only a filler 0.
Input inputOf(int32_t number) {
    if (number == scenario::kExternalInput) return Input{true, 0};
    return Input{false, static_cast<int16_t>(number)};
}

// Channels in order, then the external input.
int32_t orderOf(const Input& input) { return input.external ? scenario::kExternalInput : input.channel; }

}  // namespace

std::vector<SignalInForce> signalsInForce(const InstrumentSettings& settings, const Unit& unit) {
    std::vector<SignalInForce> inForce;
    if (const OpenedScenario* opened = unit.scenario())
        for (const scenario::InputSignal& input : opened->inputs) {
            SignalInForce entry;
            entry.signal.input = inputOf(input.input);
            entry.signal.waveType = static_cast<int16_t>(input.waveType);
            // Through decimalOf, so that the scenario's floats read as the decimals they were
            // written as, like the values given on the command line.
            entry.signal.frequency = decimalOf(input.frequency);
            entry.signal.amplitude = decimalOf(input.amplitude);
            entry.signal.offset = decimalOf(input.offset);
            entry.recorded = input.recording != nullptr;
            entry.timed = input.capture.has_value();
            // A timed recording plays at its own rate: no frequency counts for the timebase.
            if (entry.timed) {
                entry.signal.frequency = 0.0;
                entry.signal.offset = decimalOf(input.capture->offset);
            }
            entry.fromScenario = true;
            entry.locked = input.locked;
            inForce.push_back(entry);
        }
    for (const SignalSetting& signal : settings.signals) {
        // Also finds entries added by earlier turns of this loop, so when the command names an
        // input twice the later signal replaces the earlier one.
        const auto same = std::find_if(inForce.begin(), inForce.end(),
                                       [&](const SignalInForce& entry) { return entry.signal.input == signal.input; });
        // A locked input ignores the command's signal altogether; its entry keeps the scenario's
        // values and flags.
        if (same != inForce.end() && same->locked) continue;
        // A fresh entry, so replacing a scenario's signal also clears its recorded, timed and
        // fromScenario flags.
        SignalInForce entry;
        entry.signal = signal;
        if (same != inForce.end())
            *same = entry;
        else
            inForce.push_back(entry);
    }
    // The any-model entry names inputs that a model may lack; the open skipped them.
    const int16_t channels = unit.channelCount();
    const bool external = unit.hasExternalInput();
    inForce.erase(std::remove_if(inForce.begin(), inForce.end(),
                                 [&](const SignalInForce& entry) {
                                     return entry.signal.input.external ? !external
                                                                        : entry.signal.input.channel >= channels;
                                 }),
                  inForce.end());
    // Needed because signals from the command line are appended in the order typed: B then A would
    // otherwise stay that way.
    std::stable_sort(inForce.begin(), inForce.end(), [](const SignalInForce& a, const SignalInForce& b) {
        return orderOf(a.signal.input) < orderOf(b.signal.input);
    });
    return inForce;
}

}  // namespace emulon::cli
