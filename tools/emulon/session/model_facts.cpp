// What a model offers, as the driver answers a probe unit, and the facts of
// the catalogue built into the tool.
#include "unit.h"

#include <charconv>
#include <cmath>

#include "Emulon.h"
#include "catalogue/device_catalogue.h"
#include "command_error.h"
#include "driver_trace.h"
#include "instrument/range_table.h"
#include "number_text.h"
#include "scenario_for_open.h"
#include "settings.h"

namespace emulon::cli {

namespace {

constexpr int32_t kNameCapacity = 80;

}  // namespace

std::string namesText(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Asks for index 0, 1, 2 and so on until the driver answers 0, which marks the end of its list.
std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    char name[kNameCapacity];
    for (int16_t index = 0; EmulonGetEmulatedDevices(name, kNameCapacity, index) != 0; ++index) names.push_back(name);
    return names;
}

// The answer is thrown away; the call itself is the point. DriverTrace uses it as the first call
// into the driver, the one at which the trace variable is read.
void wakeDriver() {
    char name[16];
    EmulonGetEmulatedDevices(name, sizeof name, 0);
}

std::string driverVersion() {
    // Starts empty, so a call that writes nothing yields an empty version rather than stray bytes.
    char text[kNameCapacity] = "";
    EmulonGetUnitInfo(0, text, kNameCapacity, EMULON_INFO_DRIVER_VERSION);
    // The driver gives its file version as resource scripts write it, "1, 0, 6, 0"; people read 1.0.6.0.
    std::string version;
    for (const char* at = text; *at != '\0'; ++at) {
        // Looking one character ahead stays within the text: at[0] is a comma, so at[1] is at
        // worst the terminator.
        if (at[0] == ',' && at[1] == ' ') {
            version += '.';
            ++at;
        } else {
            version += *at;
        }
    }
    return version;
}

double decimalOf(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = 0.0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

// No bounds check: range must be an index into kRangeTable, from 0 to kRangeCount - 1.
double rangeVolts(int16_t range) { return decimalOf(kRangeTable[range]); }

// The tolerance is relative, so at 5 V a difference of up to 0.000005 V still matches. A negative
// voltage makes the tolerance negative, matches nothing and gives -1.
int16_t rangeIndexOf(double volts) {
    for (int16_t range = 0; range < kRangeCount; ++range)
        if (std::fabs(rangeVolts(range) - volts) <= 1e-6 * volts) return range;
    return -1;
}

std::string rangesText(const std::vector<int16_t>& ranges) {
    std::vector<std::string> names;
    for (int16_t range : ranges) names.push_back(output::voltsText(rangeVolts(range)));
    return namesText(names);
}

// Asks the driver once and keeps the answers in facts_, so the first accessor that needs them pays
// for opening a second unit. If that open fails, facts_ stays empty and the next call tries again.
const Unit::ModelFacts& Unit::facts() const {
    if (facts_) return *facts_;
    // Every probe below is a setting: made on a unit of its own, which the
    // user's scenario does not reach (its faults are the user's unit's alone).
    int16_t probe = 0;
    {
        // Lives only to the end of this block, so the user's variable is back in place right after
        // the open.
        const NoScenarioForOpen noScenario;
        probe = EmulonOpenUnit(modelIndex_);
    }
    if (probe == 0)
        throw CommandError(kExitFailure, "cannot ask what " + model_ + " offers: EmulonOpenUnit refused a second unit" +
                                             becauseOf("EmulonOpenUnit"));
    ModelFacts found;
    for (int16_t channel = 0; channel <= EMULON_CHANNEL_D; ++channel) {
        std::vector<int16_t> ranges;
        // Tries each range with the channel disabled and DC coupled, and keeps those the driver
        // accepts.
        for (int16_t range = 0; range < kRangeCount; ++range)
            if (EmulonSetChannel(probe, channel, 0, 1, range) != 0) ranges.push_back(range);
        // A channel that takes no range at all is one the model lacks. Stopping there makes the
        // size of found.ranges the channel count.
        if (ranges.empty()) break;
        found.ranges.push_back(ranges);
    }
    found.externalInput = EmulonSetTrigger(probe, EMULON_TRIGGER_EXTERNAL, 0, EMULON_RISING, 0, 0) != 0;
    // No channel named: no memory or channel rule refuses a timebase that exists.
    while (found.timebases < INT16_MAX && EmulonGetTimebaseStateless(probe, 0, EMULON_ETS_OFF, 0, found.timebases, 1,
                                                                     nullptr, nullptr, 1, nullptr) != 0)
        ++found.timebases;
    EmulonGetMinMaxADC(probe, &found.minAdc, &found.maxAdc);
    EmulonGetMaxOversample(probe, &found.maxOversample);
    EmulonCloseUnit(probe);
    // Stored only after the last probe, so a half-filled set of facts is not cached.
    facts_ = found;
    return *facts_;
}

// A channel outside the model's own gives an empty list instead of an error.
std::vector<int16_t> Unit::allowedRanges(int16_t channel) const {
    const auto& ranges = facts().ranges;
    return channel >= 0 && channel < static_cast<int16_t>(ranges.size()) ? ranges[static_cast<std::size_t>(channel)]
                                                                         : std::vector<int16_t>{};
}

int16_t Unit::channelCount() const { return static_cast<int16_t>(facts().ranges.size()); }

std::string Unit::channelNames() const {
    std::vector<std::string> names;
    const int16_t count = channelCount();
    for (int16_t channel = 0; channel < count; ++channel) names.push_back(Input{false, channel}.name());
    return namesText(names);
}

bool Unit::hasExternalInput() const { return facts().externalInput; }

// Probing starts at 0 and stops at the first timebase refused, so the usable ones run from 0 to
// this count minus 1.
int16_t Unit::timebaseCount() const { return facts().timebases; }

namespace {

// Returns null for a model the catalogue does not hold; the accessors below then answer 0.
const DeviceDescriptor* descriptorNamed(const std::string& model) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    for (int32_t index = 0; index < catalogue.size(); ++index)
        if (model == catalogue.at(index).name) return &catalogue.at(index);
    return nullptr;
}

}  // namespace

int32_t Unit::hysteresisSteps() const {
    const DeviceDescriptor* descriptor = descriptorNamed(model_);
    return descriptor != nullptr ? descriptor->hysteresis : 0;
}

int32_t Unit::converterBits() const {
    const DeviceDescriptor* descriptor = descriptorNamed(model_);
    return descriptor != nullptr ? descriptor->adcBits : 0;
}

int16_t Unit::maxEtsCycles() const {
    const DeviceDescriptor* descriptor = descriptorNamed(model_);
    return descriptor != nullptr ? descriptor->maxEtsCycles : 0;
}

// Converts hysteresis from converter steps to the counts the driver reports. With 8 converter
// bits, 16 API bits and a hysteresis of 3, that is 3 << 8 = 768. apiBits must not be below
// adcBits, or the shift is undefined.
int32_t Unit::hysteresisCounts() const {
    const DeviceDescriptor* descriptor = descriptorNamed(model_);
    return descriptor != nullptr ? descriptor->hysteresis << (descriptor->apiBits - descriptor->adcBits) : 0;
}

int32_t Unit::maxAdc() const { return facts().maxAdc; }

int32_t Unit::minAdc() const { return facts().minAdc; }

int32_t Unit::maxOversample() const { return facts().maxOversample; }

}  // namespace emulon::cli
