/*
 * Prints what the tool knows of its models and versions, and the limits of one model. showInfo
 * opens a Unit for the chosen model, prints its fixed properties, then asks the driver about each
 * timebase in turn through the unit's handle, which stays open until the function returns.
 */
#include <cstdio>
#include <iostream>

#include "Emulon.h"
#include "commands.h"
#include "metadata.h"
#include "number_text.h"
#include "setting_options.h"
#include "unit.h"

namespace emulon::cli {

void listModels() {
    for (const auto& name : modelNames()) std::cout << name << '\n';
}

void printVersion() { std::cout << "emulon " << toolVersion() << "\ndriver " << driverVersion() << '\n'; }

void showInfo(const Settings& settings) {
    const Unit unit(settings.model);
    const int16_t channels = unit.channelCount();
    std::cout << "model       " << unit.model() << '\n';
    std::cout << "channels    " << unit.channelNames() << (unit.hasExternalInput() ? ", external trigger input" : "")
              << '\n';
    for (int16_t channel = 0; channel < channels; ++channel)
        std::cout << "ranges " << Input{false, channel}.name() << "    " << rangesText(unit.allowedRanges(channel))
                  << '\n';
    std::cout << "ADC counts  " << unit.minAdc() << " to " << unit.maxAdc() << '\n';
    std::cout << "oversample  up to " << unit.maxOversample() << '\n';

    // Maximum samples per channel with one channel and with all of them enabled.
    const int16_t allChannels = static_cast<int16_t>((1 << channels) - 1);
    const int16_t timebases = unit.timebaseCount();
    std::cout << "timebase  interval      max samples (1 channel)  max samples (" << channels << " channel"
              << (channels == 1 ? "" : "s") << ")\n";
    // Each timebase is queried twice, with channel flags 1 for a single channel and with one bit
    // per channel for all of them: 4 channels give (1 << 4) - 1 = 15.
    for (int16_t timebase = 0; timebase < timebases; ++timebase) {
        float interval = 0.0f;
        int32_t one = 0, all = 0;
        EmulonGetTimebaseStateless(unit.handle(), 1, EMULON_ETS_OFF, 0, timebase, 1, &interval, nullptr, 1, &one);
        // The interval was fetched by the first query, so null is passed here. A zero result means
        // the timebase cannot serve all channels at once, and the row then says "refused".
        const bool allFit = EmulonGetTimebaseStateless(unit.handle(), allChannels, EMULON_ETS_OFF, 0, timebase, 1,
                                                       nullptr, nullptr, 1, &all) != 0;
        char line[128];
        // The driver's interval is in nanoseconds, hence the factor 1e-9 for secondsText.
        std::snprintf(line, sizeof line, "%8d  %-12s  %23ld  %s", timebase,
                      output::secondsText(interval * 1e-9).c_str(), static_cast<long>(one),
                      allFit ? std::to_string(all).c_str() : "refused");
        std::cout << line << '\n';
    }
}

}  // namespace emulon::cli
