// What the command line asks for, before any unit is opened: plain values,
// checked for form but not yet against a model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats.h"

namespace emulon::cli {

// An input as the user names it: channel A to D, or the external trigger input.
struct Input {
    bool external = false;
    int16_t channel = 0;  // EMULON_CHANNEL_A to EMULON_CHANNEL_D when not external
    std::string name() const;
    bool operator==(const Input& other) const { return external == other.external && channel == other.channel; }
};

struct ChannelSetting {
    int16_t channel = 0;
    bool enabled = true;
    bool dcCoupled = true;
    double rangeVolts = 2.0;  // full scale; matched against the driver's range table
};

struct SignalSetting {
    Input input;
    bool on = true;
    int16_t waveType = 0;
    double frequency = 1000.0;
    double amplitude = 1.0;
    double offset = 0.0;
};

struct TriggerSetting {
    Input source;
    bool rising = true;
    double levelVolts = 0.0;
    int32_t delayPercent = 0;
    int32_t autoTriggerMs = 0;  // 0: wait for the crossing
};

enum class Command { Models, Info, Capture, Stream, ScenarioCheck, Panel, Version };

// What the instrument is asked for: the unit opened, its settings, and the
// run (a block capture or a stream) with its lengths. The panel's runs
// carry this alone.
struct InstrumentSettings {
    Command command = Command::Models;
    std::string model;
    std::vector<ChannelSetting> channels;
    std::vector<SignalSetting> signals;
    std::optional<TriggerSetting> trigger;
    int32_t samples = 1000;
    std::optional<int16_t> timebase;  // none: the fastest one the unit accepts
    int16_t oversample = 1;
    int16_t etsCycles = 0;  // 0: no equivalent-time sampling
    double timeoutSeconds = 5.0;  // beyond the capture's own duration
    int32_t streamIntervalMs = 1;
    double durationSeconds = 1.0;
    std::string scenarioFile;
    // The seed the unit is opened with (EMULON_SEED); empty: the environment's.
    std::string seed;
};

// Where a command-line run puts what it took, and where the panel listens.
struct RunOptions {
    std::string output;  // empty: a summary on stdout; "-": data on stdout
    std::optional<output::Format> format;
    bool quiet = false;
    bool summaryJson = false;  // the measurements as JSON on stdout, instead of the text summary
    bool json = false;         // models and info: JSON for scripts, not a table
    // The panel's server: the address and port it listens on (0: any free
    // port).
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 0;

    // The format the output is written in: --format, else the extension,
    // else raw for stdout. Set whenever output is not empty.
    output::Format outputFormat() const;
};

// A command line's whole request.
struct Settings : InstrumentSettings, RunOptions {};

}  // namespace emulon::cli
