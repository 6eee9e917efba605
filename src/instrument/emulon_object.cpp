/*
 * Builds and tears down one unit, and passes its calls on to its signal sources, block capture and
 * stream. The model's descriptor fixes how many sources and channels exist, and the index checks
 * here rest on those counts. Starting a block ends the stream, while a read goes to the stream as
 * long as it is active and to the block otherwise.
 */
#include "instrument/emulon_object.h"

#include "catalogue/device_catalogue.h"
#include "trace/refusal.h"

namespace emulon {

// The initialisers depend on the order in which the header declares the members: the descriptor
// gives the source count, which sizes the sources. A model with four channels and an external
// input gets five sources, the external one at index 4.
EmulonObject::EmulonObject(int32_t catalogueIndex)
    : descriptor_(DeviceCatalogue::instance().at(catalogueIndex)),
      sourceCount_(descriptor_.channelCount + (descriptor_.hasExtTrigger ? 1 : 0)),
      sources_(new SignalGenerator[static_cast<std::size_t>(sourceCount_)]),
      channels_(new ChannelSettings[static_cast<std::size_t>(descriptor_.channelCount)]()) {}

EmulonObject::~EmulonObject() {
    // The sources go first, last to first, ending their worker threads. A
    // worker whose join failed may still run: its sources stay allocated.
    bool workersEnded = true;
    // releaseWorker() stands left of the && so that it runs for every source; the other way round,
    // one failed join would skip the remaining workers.
    for (int32_t s = sourceCount_ - 1; s >= 0; --s) workersEnded = sources_[s].releaseWorker() && workersEnded;
    // Gives up ownership without deleting, so the reset() below finds nothing to free.
    if (!workersEnded) static_cast<void>(sources_.release());
    sources_.reset();
    channels_.reset();
}

int16_t EmulonObject::enabledChannelCount() const {
    int16_t count = 0;
    for (int32_t c = 0; c < descriptor_.channelCount; ++c) {
        if (channels_[c].enabled != 0) ++count;
    }
    return count;
}

SignalGenerator* EmulonObject::signalSource(int32_t index) {
    if (index < 0 || index >= sourceCount_) return nullptr;
    return &sources_[index];
}

int32_t EmulonObject::setSiggen(int16_t on, int16_t channel, float frequency, float amplitude, float offset,
                                int16_t waveType) {
    SignalGenerator* source = signalSource(channel);
    if (source == nullptr) {
        // The number equal to channelCount is the external input and has a source, so only numbers
        // above it arrive here. Negative ones fall through to refuseChannel().
        if (descriptor_.hasExtTrigger && channel > descriptor_.channelCount) {
            return refuse("channel %d does not exist on %s (%d channels, the external input is %d)", channel,
                          descriptor_.name, descriptor_.channelCount, descriptor_.channelCount);
        }
        return refuseChannel(channel);
    }
    // A scenario's locked signal stays, and the application is told all is well.
    if (source->locked()) return 1;
    // Switched before the waveform is checked: a refused waveform still
    // turns the source on or off.
    source->setOn(on != 0);
    return source->setSignal(frequency, amplitude, offset, waveType);
}

int EmulonObject::refuseChannel(int32_t channel) const {
    const int32_t count = descriptor_.channelCount;
    // Numbers that could be a channel on some model are shown as letters: 2 on a two-channel model
    // is reported as channel C, while 7 or -1 stays a number.
    if (channel >= 0 && channel < kMaxChannels) {
        return refuse("channel %c does not exist on %s (%d channel%s)", static_cast<char>('A' + channel),
                      descriptor_.name, count, count == 1 ? "" : "s");
    }
    return refuse("channel %d does not exist on %s (%d channel%s)", channel, descriptor_.name, count,
                  count == 1 ? "" : "s");
}

int32_t EmulonObject::triggerSourceIndex() const {
    // The external code is no index, so it is mapped to the place after the last channel, where
    // the constructor puts that source.
    if (settings_.triggerSource == EMULON_TRIGGER_EXTERNAL) return descriptor_.channelCount;
    if (settings_.triggerSource == EMULON_TRIGGER_NONE) return 0;
    return settings_.triggerSource;
}

int16_t EmulonObject::runBlock(int32_t sampleCount, int16_t timebase, int16_t oversample, int32_t* captureTime) {
    stream_.stop();  // even when the timebase check fails
    return block_.run(sampleCount, timebase, oversample, captureTime);
}

int16_t EmulonObject::ready() {
    switch (block_.ready()) {
        case BlockAcquisition::Readiness::NotYet:
            return 0;
        case BlockAcquisition::Readiness::AutoTriggered:
            // stop() returns 1, so a block ended by the auto trigger reports ready just like a
            // complete one.
            return stop();
        case BlockAcquisition::Readiness::Complete:
            break;
    }
    return 1;
}

int16_t EmulonObject::stop() {
    block_.stop();
    stream_.stop();
    return 1;
}

int32_t EmulonObject::getTimesAndValues(const ReadBuffers& read, int16_t timeUnits) {
    if (enabledChannelCount() == 0) return refuse("no channel of the unit is enabled");
    // timeUnits plays no part in a streaming read.
    if (stream_.active()) return stream_.read(read);
    return block_.read(read, timeUnits);
}

int16_t EmulonObject::runStreaming(int16_t sampleIntervalMs, int16_t windowed) {
    return stream_.run(sampleIntervalMs, windowed);
}

}  // namespace emulon
