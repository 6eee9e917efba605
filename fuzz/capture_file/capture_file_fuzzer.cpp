// Reads any bytes as a timed recording (sigrok session, WAV or CSV, told by
// the content) with a trace choice taken from the first byte. A read that
// succeeds must keep the readers' promises, and the source made from it must
// replay and search it.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scenario/timed/timed_recording.h"
#include "signal/timed/timed_source.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace emulon;
    scenario::TraceChoice choice;
    // 0: the first trace; 1 to 4: by number; others: by the names of sigrok's demo.
    const uint8_t pick = data[0] % 8;
    if (pick >= 1 && pick <= 4) choice.number = pick;
    if (pick == 5) choice.name = "A1";
    if (pick == 6) choice.name = "2";
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    scenario::MemoryBytes source(bytes);
    const scenario::Outcome<scenario::TimedTrace> trace = scenario::readTimedRecording(source, choice);
    if (!trace) {
        check(!trace.reason().empty());
        return 0;
    }
    check(std::isfinite(trace->sampleRate) && trace->sampleRate > 0.0);
    check(trace->samples.size() >= 2 && trace->samples.size() <= scenario::kMaxTimedSamples);
    for (float v : trace->samples) check(std::isfinite(v));

    TimedPlayback playback{};
    playback.sampleRate = trace->sampleRate;
    auto samples = std::make_shared<const std::vector<float>>(trace->samples);
    const TimedSource replay(samples, playback);
    float volts[16];
    replay.fill(1.5, 1e6f, 16, true, volts);
    const TriggerRequest request{true, 0, true, 0, 1000, 1e6f, 100, volts[3], 0.001f, true};
    const std::atomic<bool> wanted{true};
    SeededSearchRandom random(size);
    const TriggerOutcome outcome = replay.search(request, true, random, wanted);
    check(std::isfinite(outcome.startTime));
    return 0;
}
