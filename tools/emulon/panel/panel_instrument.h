// The one unit the panel drives, as an application drives it: the settings
// in force (in the command line's terms), the run mode, and the captures,
// numbered from 1, of which the newest is kept. Used from one thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "block_run.h"
#include "configuration.h"
#include "recording.h"
#include "scenario_signals.h"
#include "settings.h"
#include "stream_run.h"
#include "unit.h"

namespace emulon::panel {

enum class RunMode { Stop, Run, Single, Stream };
const char* runModeName(RunMode mode);
std::optional<RunMode> runModeNamed(const std::string& name);

// Auto: a block starts by itself once the trigger's auto time has run out;
// normal: it waits for the trigger however long, and the screen keeps the last.
enum class TriggerMode { Auto, Normal };
const char* triggerModeName(TriggerMode mode);
std::optional<TriggerMode> triggerModeNamed(const std::string& name);

// How a block came to start: no trigger set, its crossing found, or the
// auto-trigger time ran out first (as the panel can tell from the waiting).
enum class Start { Free, Triggered, Auto, Stream };
const char* startName(Start start);

// What a bench scope's status shows: waiting for a trigger, the newest block
// triggered or started by itself, stopped, or streaming.
enum class RunState { Armed, Triggered, Auto, Stopped, Stream };
const char* runStateName(RunState state);

// Where each channel's zero lies on the screen, in divisions from its middle
// (-4 to +4): the screen's alone, the driver knows nothing of it.
using Positions = std::array<double, 4>;
constexpr double kMaxPositionDivisions = 4.0;

struct Capture {
    uint64_t number = 0;
    RunMode mode = RunMode::Run;
    Start start = Start::Free;
    output::Recording recording;
    int16_t overflow = 0;  // the driver's bits, bit n for channel n
    cli::Timebase timebase;
    cli::InstrumentSettings settings;  // in force when it was taken
    uint64_t settingsNumber = 0;  // counts the changes of settings, so that clients see another's
    Positions positions{};
    std::vector<cli::ConfiguredChannel> channels;
    double knownFrequencies[4] = {0, 0, 0, 0};  // of the signal on channel A to D, 0 when unknown
};

struct RunStatus {
    RunMode mode = RunMode::Stop;
    TriggerMode triggerMode = TriggerMode::Auto;
    RunState state = RunState::Stopped;
    std::string reason;       // why the driver ended the latest run; empty when nothing did
    std::string notice;       // the latest refusal that a run outlived (a stream's dropped window)
    std::string triggerHint;  // why the trigger is not found, once the waiting or an auto start shows it
};

class PanelInstrument {
public:
    // Opens the model (with the scenario file, when one is named) and sets it
    // up with the panel's first settings.
    PanelInstrument(const std::string& model, const std::string& scenarioFile);
    ~PanelInstrument();

    const cli::Unit& unit() const { return unit_; }
    const cli::InstrumentSettings& settings() const { return settings_; }
    uint64_t settingsNumber() const { return settingsNumber_; }
    const Positions& positions() const { return positions_; }
    void setPositions(const Positions& positions);
    const std::vector<ScenarioSignal>& scenarioSignals() const { return scenarioSignals_; }
    RunMode mode() const { return mode_; }
    RunStatus status() const;

    // Applies all of next, or, when the driver refuses any of it, none:
    // CommandError with the reason, and the settings in force stay.
    void apply(const cli::InstrumentSettings& next);
    void setMode(RunMode mode);
    void setTriggerMode(TriggerMode mode);

    // Moves the run on (a ready block is read, a stream is read); returns
    // how soon to call again. A refusal that ends the run becomes the reason.
    std::chrono::milliseconds poll();

    // The newest capture, or null before the first.
    std::shared_ptr<const Capture> newest() const { return newest_; }

private:
    void configure(const cli::InstrumentSettings& settings);
    void startRun();
    void endRun();
    void stopBecause(const std::string& reason);
    void finishBlock();
    void readStream();
    void publish(std::unique_ptr<Capture> capture);
    double armedAfterSeconds() const;
    double knownFrequency(int16_t channel) const;

    cli::Unit unit_;
    std::vector<ScenarioSignal> scenarioSignals_;
    cli::InstrumentSettings settings_;
    uint64_t settingsNumber_ = 0;
    Positions positions_{};
    std::vector<cli::ConfiguredChannel> channels_;
    std::optional<output::TriggerMark> trigger_;
    cli::Timebase timebase_;
    bool etsMayBeOn_ = false;
    RunMode mode_ = RunMode::Stop;
    TriggerMode triggerMode_ = TriggerMode::Auto;
    std::string reason_, notice_;
    bool blockRunning_ = false;
    std::chrono::steady_clock::time_point blockStarted_;
    output::Recording rolling_;  // a stream's newest samples, at most settings_.samples of them
    std::optional<cli::StreamReader> streamReader_;
    int16_t streamOverflow_ = 0;
    uint64_t numbered_ = 0;
    std::shared_ptr<const Capture> newest_;
};

// The reason to show for a refusal: the driver's own where a fault injected
// it (from "injected fault:" on), else the message as it is.
std::string faultFirst(const std::string& message);

}  // namespace emulon::panel
