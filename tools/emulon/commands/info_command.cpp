/*
 * Answers the commands that only ask about units: the list of models, the details of one model,
 * and the versions. Unit answers are first gathered into plain row structures, which are then
 * printed as a text table or as JSON. Listing models opens a unit per model and turns a refusal
 * into a row of its own, while showing one model lets the error end the command. Queries that fail
 * are checked against the injected faults, so that a simulated failure is reported by its reason.
 */
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "command_error.h"
#include "commands.h"
#include "injected_fault.h"
#include "metadata.h"
#include "number_text.h"
#include "setting_options.h"
#include "unit.h"

namespace emulon::cli {

namespace {

// "1 GS/s", "80 MS/s".
std::string rateText(double samplesPerSecond) {
    // Divides by 1000 until the number is below 1000 or the prefixes run out: 80000000 takes two
    // steps and gives "80 MS/s", while 2e12 stops at "2000 GS/s". The bound of 3 also keeps the
    // index inside the array.
    const char* prefixes[] = {"", "k", "M", "G"};
    int prefix = 0;
    while (prefix < 3 && samplesPerSecond >= 1000.0) {
        samplesPerSecond /= 1000.0;
        ++prefix;
    }
    return output::shortestText(samplesPerSecond) + " " + prefixes[prefix] + "S/s";
}

// One row of `emulon models`: what a unit of the model tells, or why none opened.
struct ModelRow {
    std::string name;
    std::string refusal;  // empty when the unit opened
    int16_t channels = 0;
    bool external = false;
    int32_t bits = 0;
    double fastestPerSecond = 0.0;
    int32_t memory = 0;  // samples with one channel at the fastest timebase
};

// Opens the model for as long as the try block lasts, so the unit is closed again before the next
// row is made. Only a CommandError becomes a refusal; other exceptions pass through to the caller.
ModelRow modelRow(const std::string& name) {
    ModelRow row;
    row.name = name;
    try {
        const Unit unit(name);
        float interval = 0.0f;
        // The first argument is a bit mask of channels, so 1 means the first channel alone, and
        // timebase 0 is the one reported as the fastest.
        if (!unit.timebaseFor(1, 0, &interval, &row.memory))
            failOnInjectedFault("EmulonGetTimebaseStateless", "timebase 0");
        row.channels = unit.channelCount();
        row.external = unit.hasExternalInput();
        row.bits = unit.converterBits();
        // The interval is in nanoseconds: 12.5 gives 80000000 samples per second. It stays 0 if
        // the query did not fill it in, and the test then avoids a division by zero.
        row.fastestPerSecond = interval > 0.0f ? 1e9 / interval : 0.0;
    } catch (const CommandError& error) {
        // A model the scenario unplugs, say: its row says why.
        row.refusal = error.what();
    }
    return row;
}

struct TimebaseRow {
    int16_t timebase = 0;
    double intervalSeconds = 0.0;
    int32_t oneChannel = 0;
    std::optional<int32_t> allChannels;  // none when the timebase refuses them all
};

// Asks about each timebase twice, with the first channel alone and with all of them, and returns
// the rows in timebase order. An injected fault ends it with an exception, so a caller gets the
// full table or nothing.
std::vector<TimebaseRow> timebaseRows(const Unit& unit) {
    const int16_t channels = unit.channelCount();
    // Sets one bit per channel: 4 channels give 16 - 1 = 15, binary 1111.
    const int16_t allChannels = static_cast<int16_t>((1 << channels) - 1);
    std::vector<TimebaseRow> rows;
    for (int16_t timebase = 0; timebase < unit.timebaseCount(); ++timebase) {
        TimebaseRow row;
        row.timebase = timebase;
        float interval = 0.0f;
        int32_t all = 0;
        const std::string what = "timebase " + std::to_string(timebase);
        if (!unit.timebaseFor(1, timebase, &interval, &row.oneChannel))
            failOnInjectedFault("EmulonGetTimebaseStateless", what);
        // From nanoseconds to seconds.
        row.intervalSeconds = decimalOf(interval) / 1e9;
        // The interval is not asked for again, hence the null pointer. A refusal that is not an
        // injected fault is an ordinary answer: allChannels stays empty, and is shown as "refused"
        // or null.
        if (unit.timebaseFor(allChannels, timebase, nullptr, &all))
            row.allChannels = all;
        else
            failOnInjectedFault("EmulonGetTimebaseStateless", what + " with every channel");
        rows.push_back(row);
    }
    return rows;
}

std::vector<double> rangeVoltsOf(const std::vector<int16_t>& ranges) {
    std::vector<double> volts;
    for (int16_t range : ranges) volts.push_back(rangeVolts(range));
    return volts;
}

// Builds the whole document before printing it, so an exception from a query leaves stdout empty.
// The ranges are an object keyed by channel name, since channels need not allow the same ones.
void printInfoJson(const Unit& unit) {
    nlohmann::json channels = nlohmann::json::array(), ranges = nlohmann::json::object();
    for (int16_t channel = 0; channel < unit.channelCount(); ++channel) {
        const std::string name = Input{false, channel}.name();
        channels.push_back(name);
        ranges[name] = rangeVoltsOf(unit.allowedRanges(channel));
    }
    nlohmann::json timebases = nlohmann::json::array();
    for (const TimebaseRow& row : timebaseRows(unit))
        timebases.push_back({{"timebase", row.timebase},
                             {"interval_seconds", row.intervalSeconds},
                             {"max_samples_one_channel", row.oneChannel},
                             {"max_samples_all_channels",
                              row.allChannels ? nlohmann::json(*row.allChannels) : nlohmann::json(nullptr)}});
    const nlohmann::json info = {{"model", unit.model()},
                                 {"channels", channels},
                                 {"external_trigger", unit.hasExternalInput()},
                                 {"converter_bits", unit.converterBits()},
                                 {"ranges_volts", ranges},
                                 {"adc", {{"min", unit.minAdc()}, {"max", unit.maxAdc()}}},
                                 {"max_oversample", unit.maxOversample()},
                                 {"timebases", timebases}};
    std::cout << info.dump(2) << '\n';
}

}  // namespace

void listModels(const Settings& settings) {
    std::vector<ModelRow> rows;
    // The rows are complete before any output, because the text and JSON forms are both made from
    // them.
    for (const auto& name : modelNames()) rows.push_back(modelRow(name));
    if (settings.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const ModelRow& row : rows) {
            if (!row.refusal.empty()) {
                // A refused model carries only its name and the "error" key, so a script can tell
                // it by that key and does not mistake zeros for real figures.
                list.push_back({{"model", row.name}, {"error", row.refusal}});
                continue;
            }
            list.push_back({{"model", row.name},
                            {"channels", row.channels},
                            {"external_trigger", row.external},
                            {"converter_bits", row.bits},
                            {"fastest_samples_per_second", row.fastestPerSecond},
                            {"max_samples_one_channel", row.memory}});
        }
        std::cout << list.dump(2) << '\n';
        return;
    }
    std::cout << "model   channels  external  bits  fastest    memory (1 channel)\n";
    for (const ModelRow& row : rows) {
        char line[160];
        // The refusal takes the place of all the columns after the name. The widths in the other
        // format match the heading above, so they have to be changed together.
        if (!row.refusal.empty())
            std::snprintf(line, sizeof line, "%-7s %s", row.name.c_str(), row.refusal.c_str());
        else
            std::snprintf(line, sizeof line, "%-7s %8d  %-8s  %4d  %-9s  %ld", row.name.c_str(), row.channels,
                          row.external ? "yes" : "no", row.bits, rateText(row.fastestPerSecond).c_str(),
                          static_cast<long>(row.memory));
        std::cout << line << '\n';
    }
}

void printVersion() { std::cout << "emulon " << toolVersion() << "\ndriver " << driverVersion() << '\n'; }

void showInfo(const Settings& settings) {
    const Unit unit(settings.model);
    // The JSON form gathers its own timebase rows, so it branches off before they are asked for
    // here.
    if (settings.json) {
        printInfoJson(unit);
        return;
    }
    // Asked first: a fault that refuses one leaves nothing half printed.
    const std::vector<TimebaseRow> rows = timebaseRows(unit);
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
    std::cout << "timebase  interval      max samples (1 channel)  max samples (" << channels << " channel"
              << (channels == 1 ? "" : "s") << ")\n";
    for (const TimebaseRow& row : rows) {
        char line[128];
        // The strings made inside the call live until the whole statement ends, so their c_str()
        // pointers stay valid while snprintf reads them. Storing such a pointer in a variable
        // first would leave it dangling.
        std::snprintf(line, sizeof line, "%8d  %-12s  %23ld  %s", row.timebase,
                      output::secondsText(row.intervalSeconds).c_str(), static_cast<long>(row.oneChannel),
                      row.allChannels ? std::to_string(*row.allChannels).c_str() : "refused");
        std::cout << line << '\n';
    }
}

}  // namespace emulon::cli
