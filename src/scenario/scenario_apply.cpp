#include "instrument/emulon_object.h"
#include "scenario/scenario.h"

namespace emulon::scenario {

void applyEntry(const ModelEntry& entry, EmulonObject& unit) {
    unit.clock().setRate(entry.clockRate);
    for (const InputSignal& input : entry.inputs) {
        // An input of the any-model entry that this model lacks.
        if (!hasInput(unit.descriptor(), input.input)) continue;
        // The external input's source follows the channels'.
        const int32_t index = input.input == kExternalInput ? unit.descriptor().channelCount : input.input;
        SignalGenerator* source = unit.signalSource(index);
        if (source == nullptr) continue;
        // As EmulonSetSiggen right after the open; the parser checked the values.
        source->setOn(true);
        source->setSignal(input.frequency, input.amplitude, input.offset, input.waveType);
        source->setRecording(input.recording);
        source->setLocked(input.locked);
    }
}

}  // namespace emulon::scenario
