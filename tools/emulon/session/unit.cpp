/*
 * Opens an emulated model by name and passes later calls to the driver with the handle that the
 * open returned. The constructor finds the model's index, opens it while the scenario and seed are
 * in force, and notes both. Later questions about them are answered from those notes rather than
 * from the environment, which may have changed since. The driver calls that return bool turn its
 * nonzero answer into true, while the two reads hand back its count.
 */
#include "unit.h"

#include <cctype>

#include "Emulon.h"
#include "command_error.h"
#include "driver_trace.h"
#include "excerpt.h"
#include "scenario/seed_text.h"
#include "scenario_for_open.h"
#include "settings.h"

namespace emulon::cli {

namespace {

// The casts matter: toupper is undefined for a negative char, which a byte above 127 can be.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

Unit::Unit(const std::string& modelName, const std::string& scenarioFile, const std::string& seed) {
    const auto names = modelNames();
    // The position in modelNames() is the number EmulonOpenUnit takes, so the order of that list
    // matters.
    for (std::size_t index = 0; index < names.size(); ++index)
        if (sameName(names[index], modelName)) {
            {
                // Both guards must live through the open and the two reads after it: the variables
                // are read back while they still hold what this open used, whether that came from
                // the arguments or from the environment. The block ends before the result is
                // checked, so a refusal is thrown with the guards already gone.
                const ScenarioForOpen scenario(scenarioFile);
                const SeedForOpen seeded(seed);
                handle_ = EmulonOpenUnit(static_cast<int16_t>(index));
                scenarioPath_ = variableValue(scenario::kScenarioVariable).value_or("");
                seedText_ = variableValue(scenario::kSeedVariable);
            }
            // A handle of 0 is a refusal. Throwing from the constructor means the destructor does
            // not run, so 0 is never passed to EmulonCloseUnit.
            if (handle_ == 0)
                throw CommandError(kExitFailure,
                                   "EmulonOpenUnit refused model " + names[index] + becauseOf("EmulonOpenUnit"));
            modelIndex_ = static_cast<int16_t>(index);
            model_ = names[index];
            return;
        }
    throw CommandError(kExitBadArguments,
                       "unknown model '" + excerpt(modelName) + "'; the models are " + namesText(names));
}

Unit::~Unit() { EmulonCloseUnit(handle_); }

const OpenedScenario* Unit::scenario() const {
    if (scenarioPath_.empty()) return nullptr;
    // Read once and kept in the unit, so the pointer returned must not outlive it.
    if (!scenario_) scenario_ = readOpenedScenario(scenarioPath_, model_);
    return &*scenario_;
}

std::optional<uint64_t> Unit::seed() const {
    // An open with a seed that is no number fails: a unit that opened has a good one, or none.
    if (seedText_) return scenario::parseSeed(*seedText_);
    // The variable's seed wins; only without one is the scenario asked, which may read its file
    // for the first time here.
    const OpenedScenario* opened = scenario();
    return opened != nullptr ? opened->seed : std::nullopt;
}

bool Unit::setChannel(int16_t channel, bool enabled, bool dcCoupled, int16_t range) const {
    return EmulonSetChannel(handle_, channel, enabled ? 1 : 0, dcCoupled ? 1 : 0, range) != 0;
}

bool Unit::setSignal(bool on, int16_t source, float frequency, float amplitude, float offset, int16_t waveType) const {
    return EmulonSetSiggen(handle_, on ? 1 : 0, source, frequency, amplitude, offset, waveType) != 0;
}

bool Unit::setTrigger(int16_t source, int16_t counts, bool rising, int16_t delayPercent, int16_t autoTriggerMs) const {
    return EmulonSetTrigger(handle_, source, counts, rising ? EMULON_RISING : EMULON_FALLING, delayPercent,
                            autoTriggerMs) != 0;
}

void Unit::clearTrigger() const { EmulonSetTrigger(handle_, EMULON_TRIGGER_NONE, 0, EMULON_RISING, 0, 0); }

bool Unit::timebase(int16_t timebase, int32_t samples, float* intervalNs, int16_t* timeUnits, int16_t oversample,
                    int32_t* maxSamples) const {
    return EmulonGetTimebase(handle_, timebase, samples, intervalNs, timeUnits, oversample, maxSamples) != 0;
}

bool Unit::timebaseFor(int16_t channelMask, int16_t timebase, float* intervalNs, int32_t* maxSamples) const {
    return EmulonGetTimebaseStateless(handle_, channelMask, EMULON_ETS_OFF, 0, timebase, 1, intervalNs, nullptr, 1,
                                      maxSamples) != 0;
}

bool Unit::setEts(int16_t cycles) const {
    // Since turning ETS off answers false as well, a caller can take false for a refusal only when
    // cycles is above 0.
    return EmulonSetEts(handle_, cycles > 0 ? EMULON_ETS_FAST : EMULON_ETS_OFF, 0, cycles) != 0;
}

bool Unit::runBlock(int32_t samples, int16_t timebase, int16_t oversample) const {
    return EmulonRunBlock(handle_, samples, timebase, oversample, nullptr) != 0;
}

bool Unit::ready() const { return EmulonReady(handle_) != 0; }

void Unit::stop() const { EmulonStop(handle_); }

int32_t Unit::readBlock(const ChannelBuffers& buffers, int16_t* overflow, int32_t samples) const {
    // ChannelBuffers starts with its four slots null, so a channel that was never put reaches the
    // driver as a null pointer.
    return EmulonGetValues(handle_, buffers.of(0), buffers.of(1), buffers.of(2), buffers.of(3), overflow, samples);
}

bool Unit::runStream(int32_t intervalMs) const {
    // The driver takes the interval in 16 bits, so intervalMs must not exceed 32767.
    return EmulonRunStreaming(handle_, static_cast<int16_t>(intervalMs), 0, 0) != 0;
}

int32_t Unit::readStream(int32_t* times, const ChannelBuffers& buffers, int16_t* overflow, int32_t capacity) const {
    // The times array and each buffer given must have room for capacity values.
    return EmulonGetTimesAndValues(handle_, times, buffers.of(0), buffers.of(1), buffers.of(2), buffers.of(3),
                                   overflow, EMULON_TIME_MS, capacity);
}

}  // namespace emulon::cli
