// The one unit the panel drives, as an application drives it: the settings
// in force (in the command line's terms), the run mode, and the captures,
// numbered from 1, of which the newest is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "block_run.h"
#include "configuration.h"
#include "recording.h"
#include "settings.h"
#include "unit.h"

namespace emulon::panel {

enum class RunMode { Stop, Run, Single, Stream };

const char* runModeName(RunMode mode);
std::optional<RunMode> runModeNamed(const std::string& name);

// How a block came to start: no trigger set, its crossing found, or the
// auto-trigger time ran out first (as the panel can tell from the waiting).
enum class Start { Free, Triggered, Auto, Stream };
const char* startName(Start start);

struct Capture {
    uint64_t number = 0;
    RunMode mode = RunMode::Run;
    Start start = Start::Free;
    output::Recording recording;
    int16_t overflow = 0;  // the driver's bits, bit n for channel n
    cli::Timebase timebase;
    cli::Settings settings;  // in force when it was taken
    uint64_t settingsNumber = 0;  // counts the changes of settings, so that clients see another's
    std::vector<cli::ConfiguredChannel> channels;
};

class PanelInstrument {
public:
    // Opens the model (with the scenario file, when one is named) and sets it
    // up with the panel's first settings.
    PanelInstrument(const std::string& model, const std::string& scenarioFile);
    ~PanelInstrument();

    const cli::Unit& unit() const { return unit_; }
    const cli::Settings& settings() const { return settings_; }
    RunMode mode() const { return mode_; }

    // Applies all of next, or, when the driver refuses any of it, none:
    // CommandError with the reason, and the settings in force stay.
    void apply(const cli::Settings& next);
    void setMode(RunMode mode);

    // Moves the run on (a ready block is read, a stream is read); returns
    // how soon to call again.
    std::chrono::milliseconds poll();

    // The newest capture, or null before the first.
    std::shared_ptr<const Capture> newest() const { return newest_; }

private:
    void configure(const cli::Settings& settings);
    void startRun();
    void endRun();
    void finishBlock();
    void readStream();
    void publish(std::unique_ptr<Capture> capture);

    cli::Unit unit_;
    cli::Settings settings_;
    uint64_t settingsNumber_ = 0;
    std::vector<cli::ConfiguredChannel> channels_;
    std::optional<output::TriggerMark> trigger_;
    cli::Timebase timebase_;
    RunMode mode_ = RunMode::Stop;
    bool blockRunning_ = false;
    std::chrono::steady_clock::time_point blockStarted_;
    output::Recording rolling_;  // a stream's newest samples, at most settings_.samples of them
    std::vector<int32_t> streamTimes_;  // what one stream read hands out, kept between reads
    std::vector<std::vector<int16_t>> streamCounts_;
    int16_t streamOverflow_ = 0;
    uint64_t numbered_ = 0;
    std::shared_ptr<const Capture> newest_;
};

}  // namespace emulon::panel
