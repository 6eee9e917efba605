#include "panel_instrument.h"

#include <cmath>

#include "Emulon.h"
#include "command_error.h"
#include "driver_trace.h"
#include "environment.h"
#include "scenario/fault_reasons.h"
#include "stream_run.h"
#include "trace/opt_in_variables.h"
#include "trigger_explanation.h"

namespace emulon::panel {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A block is taken to wait for its trigger once it has run this much longer
// than it would with the auto-trigger time spent.
constexpr double kArmedMarginSeconds = 0.1;
// And then, this much later still, the status says why no trigger is found.
constexpr double kHintAfterSeconds = 0.5;

// A refusal that a fault injected ends the run, unless the run outlives it:
// a late capture still comes, and a stream's next read has samples again.
bool endsRun(const std::string& reason) { return scenario::isInjectedFault(reason) && !scenario::isPassingFault(reason); }

// How often a run is looked at: blocks end on the driver's millisecond tick;
// a stream is read in pieces of a few dozen milliseconds.
constexpr auto kBlockPoll = 1ms;
constexpr auto kStreamPoll = 20ms;
constexpr auto kIdlePoll = 50ms;

// The panel opens on a screen that shows something: a 1 kHz sine on A,
// triggered, five periods wide.
constexpr double kFirstScreenSeconds = 5e-3;

// signals: whether the panel sets the inputs' signals; not when a scenario
// gave them at open.
cli::InstrumentSettings firstSettings(const cli::Unit& unit, bool signals) {
    cli::InstrumentSettings settings;
    settings.command = cli::Command::Capture;
    settings.model = unit.model();
    const int16_t channels = unit.channelCount();
    for (int16_t channel = 0; channel < channels; ++channel) {
        cli::ChannelSetting setting;
        setting.channel = channel;
        setting.enabled = channel == EMULON_CHANNEL_A;
        settings.channels.push_back(setting);
        if (!signals) continue;
        cli::SignalSetting signal;
        signal.input = cli::Input{false, channel};
        signal.on = channel == EMULON_CHANNEL_A;
        settings.signals.push_back(signal);
    }
    if (signals && unit.hasExternalInput()) {
        cli::SignalSetting signal;
        signal.input = cli::Input{true, 0};
        signal.on = false;
        settings.signals.push_back(signal);
    }
    cli::TriggerSetting trigger;
    trigger.delayPercent = -50;
    trigger.autoTriggerMs = 100;
    settings.trigger = trigger;
    // The timebase nearest the first screen's width, of those that take the samples.
    const double wanted = kFirstScreenSeconds / settings.samples;
    double best = INFINITY;
    const int16_t timebases = unit.timebaseCount();
    for (int16_t timebase = 0; timebase < timebases; ++timebase) {
        float intervalNs = 0.0f;
        if (!unit.timebase(timebase, settings.samples, &intervalNs, nullptr, 1, nullptr))
            continue;
        const double distance = std::fabs(std::log(intervalNs * 1e-9 / wanted));
        if (distance < best) {
            best = distance;
            settings.timebase = timebase;
        }
    }
    return settings;
}

}  // namespace

std::string faultFirst(const std::string& message) {
    const std::size_t at = message.find(scenario::kInjectedFault);
    return at == std::string::npos ? message : message.substr(at);
}

PanelInstrument::PanelInstrument(const std::string& model, const std::string& scenarioFile)
    : unit_(model, scenarioFile) {
    for (const auto& shown : panel::scenarioSignals(scenarioFile, unit_.model())) {
        const auto& input = shown.signal.input;
        if (input.external ? unit_.hasExternalInput() : input.channel < unit_.channelCount())
            scenarioSignals_.push_back(shown);
    }
    const bool scenario = !scenarioFile.empty() || cli::variableValue(scenario::kScenarioVariable).has_value();
    const cli::InstrumentSettings first = firstSettings(unit_, !scenario);
    configure(first);
    settings_ = first;
}

// The run is stopped in the body, while unit_ is still open; members are destroyed only
// afterwards.
PanelInstrument::~PanelInstrument() { endRun(); }

void PanelInstrument::configure(const cli::InstrumentSettings& settings) {
    auto channels = cli::configureInputs(unit_, settings);
    std::optional<output::TriggerMark> trigger;
    if (settings.trigger) {
        // In normal mode a block waits for its trigger however long.
        cli::TriggerSetting inForce = *settings.trigger;
        if (triggerMode_ == TriggerMode::Normal) inForce.autoTriggerMs = 0;
        trigger = cli::configureTrigger(unit_, inForce, channels);
    }
    else
        unit_.clearTrigger();
    // A unit opens with ETS off; switched off only once it may be on, since
    // the driver reports switching it off as a refusal.
    if (settings.etsCycles > 0) {
        etsMayBeOn_ = true;
        cli::setEts(unit_, settings);
    } else if (etsMayBeOn_) {
        unit_.setEts(0);
        etsMayBeOn_ = false;
    }
    const auto traces = cli::recordingOf(unit_, channels).traces;
    const cli::Timebase timebase = cli::chooseTimebase(unit_, settings, channels, static_cast<int>(traces.size()));
    channels_ = std::move(channels);
    trigger_ = std::move(trigger);
    timebase_ = timebase;
}

void PanelInstrument::apply(const cli::InstrumentSettings& next) {
    endRun();
    try {
        configure(next);
    } catch (...) {
        // The refusal may have come after part of next was set: the settings in force again.
        try {
            configure(settings_);
        } catch (...) {
        }
        if (mode_ != RunMode::Stop) startRun();
        throw;
    }
    settings_ = next;
    ++settingsNumber_;
    if (mode_ != RunMode::Stop) startRun();
}

void PanelInstrument::setMode(RunMode mode) {
    endRun();
    // A stream switched the trigger off; a block needs it again.
    if (mode_ == RunMode::Stream) configure(settings_);
    mode_ = mode;
    reason_.clear();
    notice_.clear();
    if (mode_ == RunMode::Stop) return;
    try {
        startRun();
    } catch (const std::exception& error) {
        // Refused at its start: the run's reason too, for every client to see.
        stopBecause(faultFirst(error.what()));
        throw;
    }
}

void PanelInstrument::setTriggerMode(TriggerMode mode) {
    endRun();
    const TriggerMode before = triggerMode_;
    triggerMode_ = mode;
    try {
        configure(settings_);
    } catch (...) {
        triggerMode_ = before;
        try {
            configure(settings_);
        } catch (...) {
        }
        if (mode_ != RunMode::Stop) startRun();
        throw;
    }
    if (mode_ != RunMode::Stop) startRun();
}

void PanelInstrument::setPositions(const Positions& positions) {
    positions_ = positions;
    ++settingsNumber_;
}

void PanelInstrument::stopBecause(const std::string& reason) {
    endRun();
    mode_ = RunMode::Stop;
    reason_ = reason;
}

double PanelInstrument::armedAfterSeconds() const {
    double seconds = timebase_.waitSeconds(settings_.samples) + kArmedMarginSeconds;
    if (settings_.trigger && triggerMode_ == TriggerMode::Auto) seconds += settings_.trigger->autoTriggerMs * 1e-3;
    return seconds;
}

double PanelInstrument::knownFrequency(int16_t channel) const {
    const cli::Input input{false, channel};
    for (auto signal = settings_.signals.rbegin(); signal != settings_.signals.rend(); ++signal)
        if (signal->input == input) return signal->on ? signal->frequency : 0.0;
    for (const auto& shown : scenarioSignals_)
        if (shown.signal.input == input) return shown.signal.frequency;
    return 0.0;
}

RunStatus PanelInstrument::status() const {
    RunStatus status;
    status.mode = mode_;
    status.triggerMode = triggerMode_;
    status.reason = reason_;
    status.notice = notice_;
    if (mode_ == RunMode::Stop) {
        status.state = RunState::Stopped;
        return status;
    }
    if (mode_ == RunMode::Stream) {
        status.state = RunState::Stream;
        return status;
    }
    const double waited = std::chrono::duration<double>(Clock::now() - blockStarted_).count();
    const bool waiting = blockRunning_ && waited > armedAfterSeconds();
    if (waiting || !newest_ || newest_->mode == RunMode::Stream)
        status.state = RunState::Armed;
    else
        status.state = newest_->start == Start::Triggered ? RunState::Triggered : RunState::Auto;
    const bool autoStarted = newest_ && newest_->start == Start::Auto && newest_->settingsNumber == settingsNumber_ &&
                             status.state == RunState::Auto;
    if (settings_.trigger && ((waiting && waited > armedAfterSeconds() + kHintAfterSeconds) || autoStarted)) {
        const auto& trigger = *settings_.trigger;
        status.triggerHint = cli::whyNeverTriggered(unit_, trigger, cli::triggerFullScale(trigger, channels_)) +
                             "; check the signal and the level" +
                             (triggerMode_ == TriggerMode::Normal ? ", or choose the Auto trigger mode" : "");
    }
    return status;
}

void PanelInstrument::startRun() {
    if (mode_ == RunMode::Stream) {
        rolling_ = cli::recordingOf(unit_, channels_);
        cli::timeAsStream(rolling_, settings_.streamIntervalMs);
        streamOverflow_ = 0;
        streamReader_.emplace(rolling_.traces);
        cli::startStream(unit_, settings_.streamIntervalMs);
        return;
    }
    cli::startBlock(unit_, settings_, timebase_);
    blockRunning_ = true;
    blockStarted_ = Clock::now();
}

void PanelInstrument::endRun() {
    if (blockRunning_ || mode_ == RunMode::Stream) unit_.stop();
    blockRunning_ = false;
}

std::chrono::milliseconds PanelInstrument::poll() {
    try {
        cli::keepDriverTraceShort();
        if (mode_ == RunMode::Stream) {
            readStream();
            return kStreamPoll;
        }
        if (!blockRunning_) return kIdlePoll;
        if (!unit_.ready()) {
            // An unplugged unit, or a capture that never completes, will not come ready.
            if (const auto reason = cli::driverReason("EmulonReady"); reason && endsRun(*reason)) {
                stopBecause(*reason);
                return kIdlePoll;
            }
            return kBlockPoll;
        }
        finishBlock();
        if (mode_ == RunMode::Run)
            startRun();
        else
            mode_ = RunMode::Stop;
    } catch (const std::exception& error) {
        // A driver call failed mid-run: the run ends, with its reason; the settings stay.
        stopBecause(faultFirst(error.what()));
    }
    return kBlockPoll;
}

void PanelInstrument::finishBlock() {
    blockRunning_ = false;
    const auto waited = std::chrono::duration<double>(Clock::now() - blockStarted_).count();
    auto capture = std::make_unique<Capture>();
    capture->mode = mode_;
    capture->settings = settings_;
    capture->channels = channels_;
    capture->timebase = timebase_;
    output::Recording& recording = capture->recording;
    recording = cli::recordingOf(unit_, channels_);
    recording.trigger = trigger_;
    capture->overflow = cli::readBlock(unit_, settings_, timebase_, recording);
    for (int16_t channel = 0; channel < 4; ++channel) capture->knownFrequencies[channel] = knownFrequency(channel);
    if (!settings_.trigger) {
        capture->start = Start::Free;
    } else {
        // The driver ends the wait at the block's end plus the auto-trigger time.
        const double autoSeconds = settings_.trigger->autoTriggerMs * 1e-3;
        const double blockSeconds = timebase_.waitSeconds(settings_.samples);
        capture->start = autoSeconds > 0.0 && waited >= blockSeconds + autoSeconds ? Start::Auto : Start::Triggered;
    }
    publish(std::move(capture));
}

void PanelInstrument::readStream() {
    int16_t overflow = 0;
    const int32_t n = streamReader_->read(unit_, &overflow);
    if (n <= 0) {
        if (const auto reason = cli::driverReason("EmulonGetTimesAndValues")) {
            if (endsRun(*reason)) throw cli::CommandError(cli::kExitFailure, *reason);
            if (scenario::isInjectedFault(*reason)) notice_ = *reason;
        }
        return;
    }
    streamOverflow_ = static_cast<int16_t>(streamOverflow_ | overflow);
    streamReader_->appendTo(rolling_, n);
    // The view rolls: only the newest samples count.
    const std::size_t keep = static_cast<std::size_t>(settings_.samples);
    if (rolling_.times.size() > keep) {
        const auto drop = static_cast<std::ptrdiff_t>(rolling_.times.size() - keep);
        rolling_.times.erase(rolling_.times.begin(), rolling_.times.begin() + drop);
        for (auto& trace : rolling_.traces) trace.counts.erase(trace.counts.begin(), trace.counts.begin() + drop);
    }
    auto capture = std::make_unique<Capture>();
    capture->mode = RunMode::Stream;
    capture->start = Start::Stream;
    capture->settings = settings_;
    capture->settings.command = cli::Command::Stream;
    capture->settings.durationSeconds = rolling_.sampleCount() * rolling_.intervalSeconds;
    capture->channels = channels_;
    capture->recording = rolling_;
    capture->overflow = streamOverflow_;
    capture->timebase.intervalNs = static_cast<float>(rolling_.intervalSeconds * 1e9);
    capture->timebase.timeUnits = EMULON_TIME_MS;
    for (int16_t channel = 0; channel < 4; ++channel) capture->knownFrequencies[channel] = knownFrequency(channel);
    publish(std::move(capture));
}

void PanelInstrument::publish(std::unique_ptr<Capture> capture) {
    capture->number = ++numbered_;
    capture->positions = positions_;
    capture->settingsNumber = settingsNumber_;
    newest_ = std::move(capture);
}

}  // namespace emulon::panel
