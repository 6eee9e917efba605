/*
 * Runs one unit as a small state machine that the caller moves on by calling poll(). A change of
 * settings or mode first ends the current run, then sets up the driver, then starts again if the
 * mode calls for it. A finished block or a stream read becomes a Capture, which publish() numbers
 * and puts in place of the previous one. mode_, blockRunning_ and settings_ are shared by these
 * steps without any locking here, so calls must not overlap.
 */
#include "panel_instrument.h"

#include <cmath>

#include "Emulon.h"
#include "command_error.h"
#include "private_file.h"
#include "scenario/open_settings.h"
#include "time_unit.h"

namespace emulon::panel {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ModeName {
    RunMode mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {
    {RunMode::Stop, "stop"}, {RunMode::Run, "run"}, {RunMode::Single, "single"}, {RunMode::Stream, "stream"}};

// How often a run is looked at: blocks end on the driver's millisecond tick;
// a stream is read in pieces of a few dozen milliseconds.
constexpr auto kBlockPoll = 1ms;
constexpr auto kStreamPoll = 20ms;
constexpr auto kIdlePoll = 50ms;
// Values per channel asked for at each stream read: far more than arrive between two.
constexpr int32_t kStreamReadCapacity = 1 << 16;

// The panel opens on a screen that shows something: a 1 kHz sine on A,
// triggered, five periods wide.
constexpr double kFirstScreenSeconds = 5e-3;

// signals: whether the panel sets the inputs' signals; not when a scenario
// gave them at open.
cli::Settings firstSettings(const cli::Unit& unit, bool signals) {
    cli::Settings settings;
    settings.command = cli::Command::Capture;
    settings.model = unit.model();
    const int16_t channels = unit.channelCount();
    for (int16_t channel = 0; channel < channels; ++channel) {
        cli::ChannelSetting setting;
        setting.channel = channel;
        // Only channel A starts enabled, but every channel gets an entry, so that the settings
        // describe the whole unit.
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
    // With no crossing the wait still ends after 100 ms more than the block's length, so the
    // screen does not stay empty.
    trigger.autoTriggerMs = 100;
    // This is the wanted sample interval: 1000 samples across 5 ms would give 5 us.
    settings.trigger = trigger;
    // The timebase nearest the first screen's width, of those that take the samples.
    const double wanted = kFirstScreenSeconds / settings.samples;
    double best = INFINITY;
    const int16_t timebases = unit.timebaseCount();
    for (int16_t timebase = 0; timebase < timebases; ++timebase) {
        float intervalNs = 0.0f;
        // A zero return means the timebase does not take this many samples. If none does,
        // settings.timebase keeps its initial value.
        if (EmulonGetTimebase(unit.handle(), timebase, settings.samples, &intervalNs, nullptr, 1, nullptr) == 0)
            continue;
        // The logarithm compares ratios, not differences. With 5 us wanted, 9 us (distance 0.59)
        // beats 2 us (0.92), although 2 us is nearer in plain microseconds.
        const double distance = std::fabs(std::log(intervalNs * 1e-9 / wanted));
        if (distance < best) {
            best = distance;
            settings.timebase = timebase;
        }
    }
    return settings;
}

}  // namespace

const char* runModeName(RunMode mode) {
    for (const auto& entry : kModeNames)
        if (entry.mode == mode) return entry.name;
    return "";
}

// The match is exact and case-sensitive; an unknown name gives nullopt, not a default mode.
std::optional<RunMode> runModeNamed(const std::string& name) {
    for (const auto& entry : kModeNames)
        if (name == entry.name) return entry.mode;
    return std::nullopt;
}

const char* startName(Start start) {
    switch (start) {
        case Start::Free:
            return "free";
        case Start::Triggered:
            return "triggered";
        case Start::Auto:
            return "auto";
        case Start::Stream:
            return "stream";
    }
    return "";
}

PanelInstrument::PanelInstrument(const std::string& model, const std::string& scenarioFile)
    : unit_(model, scenarioFile) {
    // A scenario can come from the argument or from the environment variable; either one keeps the
    // panel from overriding its signals.
    const bool scenario = !scenarioFile.empty() || cli::variableValue(scenario::kScenarioVariable).has_value();
    const cli::Settings first = firstSettings(unit_, !scenario);
    configure(first);
    settings_ = first;
}

// The run is stopped in the body, while unit_ is still open; members are destroyed only
// afterwards.
PanelInstrument::~PanelInstrument() { endRun(); }

// Sets the driver up step by step and stores channels_, trigger_ and timebase_ only once every
// step has succeeded. A throw therefore leaves these members as they were, though the driver may
// already hold part of the new settings. settings_ is left to the caller.
void PanelInstrument::configure(const cli::Settings& settings) {
    auto channels = cli::configureInputs(unit_, settings);
    std::optional<output::TriggerMark> trigger;
    if (settings.trigger)
        trigger = cli::configureTrigger(unit_, *settings.trigger, channels);
    else
        EmulonSetTrigger(unit_.handle(), EMULON_TRIGGER_NONE, 0, EMULON_RISING, 0, 0);
    const auto traces = cli::tracesOf(channels);
    // This check comes before chooseTimebase, which is given the number of traces.
    if (traces.empty()) throw cli::CommandError(cli::kExitRefused, "no channel is enabled; a capture needs one");
    const cli::Timebase timebase = cli::chooseTimebase(unit_, settings, channels, static_cast<int>(traces.size()));
    channels_ = std::move(channels);
    trigger_ = std::move(trigger);
    timebase_ = timebase;
}

void PanelInstrument::apply(const cli::Settings& next) {
    // The run ends before the driver is touched, so no block or stream is under way while inputs
    // and trigger change.
    endRun();
    try {
        configure(next);
    } catch (...) {
        // The refusal may have come after part of next was set: the settings in force again.
        try {
            // A failure here is swallowed so that the caller gets the first refusal, which
            // explains what was wrong with next.
            configure(settings_);
        } catch (...) {
        }
        if (mode_ != RunMode::Stop) startRun();
        throw;
    }
    settings_ = next;
    // The number rises only for accepted settings; publish() copies it into each capture, which
    // ties a capture to the settings it was taken with.
    ++settingsNumber_;
    if (mode_ != RunMode::Stop) startRun();
}

void PanelInstrument::setMode(RunMode mode) {
    // endRun() looks at mode_ to know whether a stream is running, so it must come before the new
    // mode is stored.
    endRun();
    // A stream switched the trigger off; a block needs it again.
    if (mode_ == RunMode::Stream) configure(settings_);
    mode_ = mode;
    if (mode_ == RunMode::Stop) return;
    try {
        startRun();
    } catch (...) {
        // Without this, a failed start would leave the mode claiming a run that does not exist.
        mode_ = RunMode::Stop;
        throw;
    }
}

// Starts whatever mode_ asks for: a stream with an empty rolling recording, or one block for Run
// and Single. It relies on configure() having filled channels_ and timebase_, and on the previous
// run having ended.
void PanelInstrument::startRun() {
    if (mode_ == RunMode::Stream) {
        rolling_ = output::Recording{};
        rolling_.model = unit_.model();
        // The largest count is one below full scale: a maximum of 32767 gives 32768 counts per
        // full scale.
        rolling_.countsPerFullScale = unit_.maxAdc() + 1.0;
        rolling_.traces = cli::tracesOf(channels_);
        rolling_.timeUnit = cli::timeUnitSymbol(EMULON_TIME_MS);
        rolling_.secondsPerTimeUnit = cli::secondsPerTimeUnit(EMULON_TIME_MS);
        rolling_.intervalSeconds = settings_.streamIntervalMs * 1e-3;
        streamOverflow_ = 0;
        streamTimes_.resize(kStreamReadCapacity);
        // There is one buffer for each trace, in the order of rolling_.traces; readStream() pairs
        // them by index.
        streamCounts_.assign(rolling_.traces.size(), std::vector<int16_t>(kStreamReadCapacity));
        if (EmulonRunStreaming(unit_.handle(), static_cast<int16_t>(settings_.streamIntervalMs), 0, 0) == 0)
            throw cli::CommandError(cli::kExitRefused, "the driver refused a stream at " +
                                                            std::to_string(settings_.streamIntervalMs) + " ms");
        return;
    }
    cli::startBlock(unit_, settings_, timebase_);
    // This is set only after startBlock() has returned, so a refused start does not leave a block
    // marked as running.
    blockRunning_ = true;
    blockStarted_ = Clock::now();
}

// Stops the driver but leaves mode_ alone, which lets apply() resume in the same mode. With no
// block running and no stream mode, it does nothing.
void PanelInstrument::endRun() {
    if (blockRunning_ || mode_ == RunMode::Stream) EmulonStop(unit_.handle());
    blockRunning_ = false;
}

// Does one step without waiting for the driver: it reads a stream piece, or checks the block and
// reads it if ready. Run then starts the next block, while Single falls back to Stop. Exceptions
// derived from std::exception do not reach the caller; they show up as the mode turning to Stop.
std::chrono::milliseconds PanelInstrument::poll() {
    try {
        if (mode_ == RunMode::Stream) {
            readStream();
            return kStreamPoll;
        }
        if (!blockRunning_) return kIdlePoll;
        if (EmulonReady(unit_.handle()) == 0) return kBlockPoll;
        finishBlock();
        if (mode_ == RunMode::Run)
            startRun();
        else
            mode_ = RunMode::Stop;
    } catch (const std::exception&) {
        // A driver call failed mid-run: the run ends, the settings stay.
        endRun();
        mode_ = RunMode::Stop;
    }
    return kBlockPoll;
}

void PanelInstrument::finishBlock() {
    // The flag is cleared first, so if reading the block throws, endRun() in poll() does not treat
    // it as still running.
    blockRunning_ = false;
    // The time is taken before readBlock(), so the transfer does not count as waiting.
    const auto waited = std::chrono::duration<double>(Clock::now() - blockStarted_).count();
    auto capture = std::make_unique<Capture>();
    capture->mode = mode_;
    capture->settings = settings_;
    capture->channels = channels_;
    capture->timebase = timebase_;
    output::Recording& recording = capture->recording;
    recording.model = unit_.model();
    recording.countsPerFullScale = unit_.maxAdc() + 1.0;
    recording.traces = cli::tracesOf(channels_);
    recording.trigger = trigger_;
    capture->overflow = cli::readBlock(unit_, settings_, timebase_, recording);
    if (!settings_.trigger) {
        capture->start = Start::Free;
    } else {
        // The driver ends the wait at the block's end plus the auto-trigger time.
        const double autoSeconds = settings_.trigger->autoTriggerMs * 1e-3;
        const double blockSeconds = timebase_.captureSeconds(settings_.samples);
        // With a 5 ms block and a 100 ms auto-trigger, a wait of 105 ms or more counts as Auto and
        // one of 30 ms as Triggered. An auto-trigger time of 0 is never reported as Auto.
        capture->start = autoSeconds > 0.0 && waited >= blockSeconds + autoSeconds ? Start::Auto : Start::Triggered;
    }
    publish(std::move(capture));
}

void PanelInstrument::readStream() {
    auto& times = streamTimes_;
    auto& counts = streamCounts_;
    int16_t* buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    // The driver takes four buffers in channel order: trace C goes to buffers[2], and a channel
    // without a trace stays null.
    for (std::size_t t = 0; t < rolling_.traces.size(); ++t) buffers[rolling_.traces[t].name - 'A'] = counts[t].data();
    int16_t overflow = 0;
    const int32_t n = EmulonGetTimesAndValues(unit_.handle(), times.data(), buffers[0], buffers[1], buffers[2],
                                              buffers[3], &overflow, EMULON_TIME_MS, kStreamReadCapacity);
    // With nothing new, no capture is published and the previous one stays the newest.
    if (n <= 0) return;
    // Overflow bits gather from the start of the stream, so a channel stays marked even after the
    // samples concerned have rolled out.
    streamOverflow_ = static_cast<int16_t>(streamOverflow_ | overflow);
    const auto count = static_cast<std::size_t>(n);
    rolling_.times.insert(rolling_.times.end(), times.begin(), times.begin() + n);
    for (std::size_t t = 0; t < rolling_.traces.size(); ++t)
        rolling_.traces[t].counts.insert(rolling_.traces[t].counts.end(), counts[t].begin(),
                                         counts[t].begin() + static_cast<std::ptrdiff_t>(count));
    // The view rolls: only the newest samples count.
    const std::size_t keep = static_cast<std::size_t>(settings_.samples);
    if (rolling_.times.size() > keep) {
        // With 1000 to keep, 980 held and 50 arrived, the oldest 30 go. Times and every trace lose
        // the same number, which keeps their indexes matched.
        const auto drop = static_cast<std::ptrdiff_t>(rolling_.times.size() - keep);
        rolling_.times.erase(rolling_.times.begin(), rolling_.times.begin() + drop);
        for (auto& trace : rolling_.traces) trace.counts.erase(trace.counts.begin(), trace.counts.begin() + drop);
    }
    auto capture = std::make_unique<Capture>();
    capture->mode = RunMode::Stream;
    capture->start = Start::Stream;
    capture->settings = settings_;
    capture->settings.command = cli::Command::Stream;
    // This is the span of the samples held, not of the whole stream: 1000 samples at 1 ms make 1
    // s.
    capture->settings.durationSeconds = rolling_.sampleCount() * rolling_.intervalSeconds;
    capture->channels = channels_;
    // The recording is copied, not moved: the next read goes on appending to rolling_, while a
    // published capture must not change.
    capture->recording = rolling_;
    capture->overflow = streamOverflow_;
    capture->timebase.intervalNs = static_cast<float>(rolling_.intervalSeconds * 1e9);
    capture->timebase.timeUnits = EMULON_TIME_MS;
    publish(std::move(capture));
}

// Takes ownership of the capture, stamps it and makes it the newest. A reader still holding the
// older shared_ptr keeps a valid capture.
void PanelInstrument::publish(std::unique_ptr<Capture> capture) {
    capture->number = ++numbered_;
    capture->settingsNumber = settingsNumber_;
    newest_ = std::move(capture);
}

}  // namespace emulon::panel
