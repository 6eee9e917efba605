#include "scenario/runtime/scenario_apply.h"

#include "instrument/emulon_object.h"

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
        if (input.capture && input.capture->trace != nullptr) {
            const TimedReplay& replay = *input.capture;
            const TimedPlayback playback{replay.trace->sampleRate, replay.scale,         replay.offset,
                                         replay.speed,             replay.start,
                                         unit.clock().startTick() / 1000.0};
            // The samples stay with the trace they came in.
            std::shared_ptr<const std::vector<float>> samples(replay.trace, &replay.trace->samples);
            source->setTimedRecording(std::make_shared<const TimedSource>(std::move(samples), playback));
        }
        source->setLocked(input.locked);
    }
}

}  // namespace emulon::scenario
