#include <cstdio>
#include <iostream>

#include "command_error.h"
#include "commands.h"
#include "metadata.h"
#include "number_text.h"
#include "setting_options.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// "1 GS/s", "80 MS/s".
std::string rateText(double samplesPerSecond) {
    const char* prefixes[] = {"", "k", "M", "G"};
    int prefix = 0;
    while (prefix < 3 && samplesPerSecond >= 1000.0) {
        samplesPerSecond /= 1000.0;
        ++prefix;
    }
    return output::shortestText(samplesPerSecond) + " " + prefixes[prefix] + "S/s";
}

}  // namespace

void listModels() {
    std::cout << "model   channels  external  bits  fastest    memory (1 channel)\n";
    for (const auto& name : modelNames()) {
        char line[160];
        try {
            const Unit unit(name);
            float interval = 0.0f;
            int32_t memory = 0;
            unit.timebaseFor(1, 0, &interval, &memory);
            std::snprintf(line, sizeof line, "%-7s %8d  %-8s  %4d  %-9s  %ld", name.c_str(), unit.channelCount(),
                          unit.hasExternalInput() ? "yes" : "no", unit.converterBits(),
                          rateText(interval > 0.0f ? 1e9 / interval : 0.0).c_str(), static_cast<long>(memory));
        } catch (const CommandError& error) {
            // A model the scenario unplugs, say: its row says why.
            std::snprintf(line, sizeof line, "%-7s %s", name.c_str(), error.what());
        }
        std::cout << line << '\n';
    }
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
    for (int16_t timebase = 0; timebase < timebases; ++timebase) {
        float interval = 0.0f;
        int32_t one = 0, all = 0;
        unit.timebaseFor(1, timebase, &interval, &one);
        const bool allFit = unit.timebaseFor(allChannels, timebase, nullptr, &all);
        char line[128];
        std::snprintf(line, sizeof line, "%8d  %-12s  %23ld  %s", timebase,
                      output::secondsText(interval * 1e-9).c_str(), static_cast<long>(one),
                      allFit ? std::to_string(all).c_str() : "refused");
        std::cout << line << '\n';
    }
}

}  // namespace emulon::cli
