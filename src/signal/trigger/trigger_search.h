// The trigger search: where a block capture begins in a simulated signal.
//
// A pure function of the signal, the capture's request, a source of random
// draws and a flag that asks it to end early; SignalGenerator runs it on its
// worker thread, tests and benchmarks call it directly.
#pragma once

#include <atomic>
#include <cstdint>

#include "signal/trigger/search_random.h"
#include "signal/waveform.h"

namespace emulon {

// The signal as the search sees it, taken once per pass.
struct TriggerRequest;
struct TriggerOutcome;

// A signal that brings a search pass of its own (a timed recording's), run
// in place of searchTrigger.
class OwnSearch {
public:
    virtual TriggerOutcome search(const TriggerRequest& request, bool dcCoupled, SearchRandom& random,
                                  const std::atomic<bool>& wanted) const = 0;

protected:
    ~OwnSearch() = default;
};

struct SignalSnapshot {
    Waveform wave;
    float frequency;
    // Null for a wave; else it outlives the pass.
    const OwnSearch* ownSearch = nullptr;
};

// The trigger settings and the armed block.
struct TriggerRequest {
    bool isTriggerSource;
    int32_t autoTriggerMs;  // 0: none
    bool rising;
    int16_t triggerDelay;  // percent of the block
    uint32_t armTick;
    float sampleRate;
    int32_t sampleCount;
    float thresholdVolts;
    float hysteresisVolts;
    bool interpolateTrigger;
};

struct TriggerOutcome {
    double startTime;  // seconds, of the block's first sample
    bool triggered;
};

// One pass, as fast as the signal allows: the outcome is distributed as the
// sample-by-sample pass below would give it. `wanted` is looked at between
// steps; once it reads false the pass ends, not triggered.
TriggerOutcome searchTrigger(const SignalSnapshot& signal, const TriggerRequest& request, SearchRandom& random,
                             const std::atomic<bool>& wanted);

// The same pass, one sample after the other with one draw each: the
// reference the fast search is measured and tested against.
TriggerOutcome searchTriggerSampleBySample(const SignalSnapshot& signal, const TriggerRequest& request,
                                           SearchRandom& random, const std::atomic<bool>& wanted);

using TriggerSearch = TriggerOutcome (*)(const SignalSnapshot&, const TriggerRequest&, SearchRandom&,
                                         const std::atomic<bool>&);
// The search every worker runs, searchTrigger unless a test has chosen
// another (nullptr restores it): a test of the handshake needs passes that
// last until they are ended.
void setTriggerSearchForTesting(TriggerSearch search);
TriggerSearch workerTriggerSearch();

}  // namespace emulon
