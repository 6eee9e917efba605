// A unit of an emulated model, opened by name and closed when it goes, and
// what the driver tells about the model when asked. The facts come from the
// driver's answers: a range is allowed when EmulonSetChannel takes it, a
// timebase exists when EmulonGetTimebaseStateless takes it. They are asked
// once, of a second unit opened for that alone, so that the unit in use keeps
// exactly the settings the user gave it, and so that a fault of the scenario
// it opens with (an unplug) cannot hide them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opened_scenario.h"

namespace emulon::cli {

std::vector<std::string> modelNames();
std::string driverVersion();  // "1.0.6.0"
// The driver's first call, which reads its trace variable.
void wakeDriver();
// "A, B" for a list of names.
std::string namesText(const std::vector<std::string>& names);

// The decimal that a single-precision value of the driver stands for (0.1, not 0.100000001).
double decimalOf(float value);

// Full scale in volts of a range index, and the index of a full scale.
double rangeVolts(int16_t range);
int16_t rangeIndexOf(double volts);  // -1 when no range has that full scale
// "100 mV, 200 mV, ..." for a list of range indices.
std::string rangesText(const std::vector<int16_t>& ranges);

// The driver reads into one buffer per channel, by its letter; a channel not
// read has none.
class ChannelBuffers {
public:
    void put(char name, int16_t* values) { buffers_[static_cast<std::size_t>(name - 'A')] = values; }
    int16_t* of(int channel) const { return buffers_[static_cast<std::size_t>(channel)]; }

private:
    std::array<int16_t*, 4> buffers_{};
};

// The tool's one face over the driver's functions: every call of the tool
// goes through a Unit (the model facts below ask a probe unit of their own).
// A call returns what the driver answers, true or a count for success; its
// reason, when it refuses, is the driver trace's (becauseOf).
class Unit {
public:
    // Opens the model named (in any case); CommandError when there is none.
    // A scenario file, when not empty, is EMULON_SCENARIO for that open
    // alone, and a seed EMULON_SEED.
    explicit Unit(const std::string& modelName, const std::string& scenarioFile = "", const std::string& seed = "");
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    int16_t handle() const { return handle_; }
    const std::string& model() const { return model_; }

    // Settings.
    bool setChannel(int16_t channel, bool enabled, bool dcCoupled, int16_t range) const;
    bool setSignal(bool on, int16_t source, float frequency, float amplitude, float offset, int16_t waveType) const;
    bool setTrigger(int16_t source, int16_t counts, bool rising, int16_t delayPercent, int16_t autoTriggerMs) const;
    void clearTrigger() const;
    // Equivalent-time sampling on, over cycles; off for 0 (false then too).
    bool setEts(int16_t cycles) const;
    // A timebase with the unit's channels, and (stateless) with the channel
    // set given, unoversampled; any output may be null.
    bool timebase(int16_t timebase, int32_t samples, float* intervalNs, int16_t* timeUnits, int16_t oversample,
                  int32_t* maxSamples) const;
    bool timebaseFor(int16_t channelMask, int16_t timebase, float* intervalNs, int32_t* maxSamples) const;

    // Runs.
    bool runBlock(int32_t samples, int16_t timebase, int16_t oversample) const;
    bool ready() const;
    void stop() const;
    // The values of a ready block; the count read per channel, 0 when none.
    int32_t readBlock(const ChannelBuffers& buffers, int16_t* overflow, int32_t samples) const;
    bool runStream(int32_t intervalMs) const;
    // The stream's new values, timed in milliseconds; 0 when none.
    int32_t readStream(int32_t* times, const ChannelBuffers& buffers, int16_t* overflow, int32_t capacity) const;

    std::vector<int16_t> allowedRanges(int16_t channel) const;
    int16_t channelCount() const;
    std::string channelNames() const;  // "A, B"
    bool hasExternalInput() const;
    int16_t timebaseCount() const;

    // The trigger's hysteresis in counts and in converter steps, and the
    // converter's bits, which no exported function tells: from the catalogue
    // built into the tool.
    int32_t hysteresisCounts() const;
    int32_t hysteresisSteps() const;
    int32_t converterBits() const;
    // The most ETS cycles the model takes (0: it has no ETS), from the catalogue too.
    int16_t maxEtsCycles() const;

    int32_t maxAdc() const;
    int32_t minAdc() const;
    int32_t maxOversample() const;

    // The scenario file the unit was opened with (--scenario, else
    // EMULON_SCENARIO), read again when first asked; null without one.
    const OpenedScenario* scenario() const;
    // The seed it was opened with: EMULON_SEED's, else its scenario's.
    std::optional<uint64_t> seed() const;

private:
    struct ModelFacts {
        std::vector<std::vector<int16_t>> ranges;  // per channel, A first
        bool externalInput = false;
        int16_t timebases = 0;
        int32_t minAdc = 0, maxAdc = 0, maxOversample = 0;
    };
    const ModelFacts& facts() const;

    int16_t handle_ = 0;
    int16_t modelIndex_ = 0;
    std::string model_;
    mutable std::optional<ModelFacts> facts_;
    std::string scenarioPath_;
    std::optional<std::string> seedText_;
    mutable std::optional<OpenedScenario> scenario_;
};

}  // namespace emulon::cli
