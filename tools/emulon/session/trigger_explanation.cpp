/*
 * Words the reason a trigger did not fire, turning the model's hysteresis from counts into volts
 * on the source's full scale.
 */
#include "trigger_explanation.h"

#include "Emulon.h"
#include "number_text.h"

namespace emulon::cli {

std::string whyNeverTriggered(const Unit& unit, const TriggerSetting& trigger, double fullScale) {
    // Full scale is maxAdc() + 1 counts: with a maximum of 32767, 256 counts on a 1 V range are
    // 256 / 32768 V, or 7.8125 mV.
    const double hysteresis = unit.hysteresisCounts() / (unit.maxAdc() + 1.0) * fullScale;
    const std::string level = output::voltsText(trigger.levelVolts);
    std::string what = trigger.source.name() + " never went " + (trigger.rising ? "up" : "down") + " through " + level;
    // The signal must first reach the far side of the level: for 200 mV with 10 mV of hysteresis,
    // below 190 mV when rising, above 210 mV when falling.
    if (hysteresis > 0.0)
        what += " after " + std::string(trigger.rising ? "falling below " : "rising above ") +
                output::voltsText(trigger.levelVolts + (trigger.rising ? -hysteresis : hysteresis)) +
                " (the hysteresis of " + unit.model() + " is " + std::to_string(unit.hysteresisSteps()) +
                " converter steps, " + output::voltsText(hysteresis) + " on the +/-" + output::voltsText(fullScale) +
                " range: the signal must swing past the level by that much first)";
    return what;
}

double triggerFullScale(const TriggerSetting& trigger, const std::vector<ConfiguredChannel>& channels) {
    if (!trigger.source.external)
        for (const auto& channel : channels)
            if (channel.channel == trigger.source.channel) return rangeVolts(channel.range);
    // Reached for the external input, and also when no configured channel matches the source.
    return rangeVolts(EMULON_EXTERNAL_TRIGGER_RANGE);
}

}  // namespace emulon::cli
