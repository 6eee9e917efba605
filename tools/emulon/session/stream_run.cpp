/*
 * Runs a streaming capture by polling. StreamReader owns the buffers the driver fills and copies
 * samples from them into a recording; StreamRun starts the stream, reads it, counts missing
 * samples and decides when it is over. The caller repeats readInto until over() is true. The
 * recording read into must have its traces in the same order as the one given at construction,
 * because buffers and traces are matched by index.
 */
#include "stream_run.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Emulon.h"
#include "command_error.h"
#include "driver_trace.h"
#include "injected_fault.h"
#include "scenario/fault_reasons.h"
#include "time_unit.h"

namespace emulon::cli {

namespace {

// Values per channel asked for at each read: far more than arrive between
// two polls; the driver caps a read at its own capacity.
constexpr int32_t kReadCapacity = 1 << 16;
// A stream that stops delivering still ends this long after its duration.
constexpr double kGraceSeconds = 5.0;

}  // namespace

void timeAsStream(output::Recording& recording, int32_t intervalMs) {
    recording.timeUnit = timeUnitSymbol(EMULON_TIME_MS);
    recording.secondsPerTimeUnit = secondsPerTimeUnit(EMULON_TIME_MS);
    recording.intervalSeconds = intervalMs * 1e-3;
}

void startStream(const Unit& unit, int32_t intervalMs) {
    if (!unit.runStream(intervalMs))
        throw CommandError(kExitFailure, "EmulonRunStreaming refused the stream" + becauseOf("EmulonRunStreaming"));
}

// Allocates every buffer at full read capacity up front. The pointers handed to buffers_ point
// into counts_, so those vectors must not be resized afterwards.
StreamReader::StreamReader(const std::vector<output::Trace>& traces)
    : times_(kReadCapacity), counts_(traces.size(), std::vector<int16_t>(kReadCapacity)) {
    for (std::size_t t = 0; t < traces.size(); ++t) buffers_.put(traces[t].name, counts_[t].data());
}

int32_t StreamReader::read(const Unit& unit, int16_t* overflow) {
    return unit.readStream(times_.data(), buffers_, overflow, kReadCapacity);
}

// Copies the first count samples of the last read; count must not exceed what that read returned.
void StreamReader::appendTo(output::Recording& recording, int32_t count) const {
    const auto end = static_cast<std::ptrdiff_t>(count);
    recording.times.insert(recording.times.end(), times_.begin(), times_.begin() + end);
    for (std::size_t t = 0; t < counts_.size(); ++t)
        recording.traces[t].counts.insert(recording.traces[t].counts.end(), counts_[t].begin(),
                                          counts_[t].begin() + end);
}

void StreamReader::appendOne(output::Recording& recording, int32_t index) const {
    const auto at = static_cast<std::size_t>(index);
    recording.times.push_back(times_[at]);
    for (std::size_t t = 0; t < counts_.size(); ++t) recording.traces[t].counts.push_back(counts_[t][at]);
}

// The stream starts in the body, once the buffers exist. If the start is refused the constructor
// throws, so the destructor does not run and no stop is sent.
StreamRun::StreamRun(const Unit& unit, const InstrumentSettings& settings, const output::Recording& recording)
    : unit_(unit),
      intervalMs_(settings.streamIntervalMs),
      durationMs_(settings.durationSeconds * 1e3),
      durationSeconds_(settings.durationSeconds),
      reader_(recording.traces) {
    startStream(unit_, intervalMs_);
    start_ = std::chrono::steady_clock::now();
}

StreamRun::~StreamRun() { stop(); }

// The flag makes a second call do nothing, so the destructor can follow an explicit stop without
// stopping the driver twice.
void StreamRun::stop() {
    if (!stopped_) unit_.stop();
    stopped_ = true;
}

void StreamRun::readInto(output::Recording& target) {
    int16_t readOverflow = 0;
    const int32_t n = reader_.read(unit_, &readOverflow);
    // Bits are gathered over all reads, so a channel that overflowed once stays marked.
    overflow_ = static_cast<int16_t>(overflow_ | readOverflow);
    // Zero samples may just mean that none have arrived yet, so only an injected fault that does
    // not pass ends the run here.
    if (n == 0) {
        // A read whose samples were all dropped is the fault as it is meant: the stream goes on.
        auto fault = injectedFault("EmulonGetTimesAndValues");
        if (fault && !scenario::isPassingFault(*fault)) {
            cutShortBy_ = std::move(fault);
            over_ = true;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const int64_t time = reader_.time(i);
        // The samples due before this one (and before the end) that never came.
        const int64_t due = lastTime_ ? *lastTime_ + intervalMs_ : 0;
        // With a 10 ms interval and the last sample at 20, the next is due at 30. If 60 comes
        // instead, (60 - 30) / 10 = 3 samples are missing: 30, 40 and 50. Capping at the duration
        // leaves out those due after the end; with 55 ms, 2.5 rounds up to the same 3.
        const double skippedUntil = std::min(static_cast<double>(time), durationMs_);
        if (skippedUntil > static_cast<double>(due))
            dropped_ += static_cast<int64_t>(std::ceil((skippedUntil - static_cast<double>(due)) / intervalMs_));
        // The window excludes its end: a sample at exactly the duration is discarded, along with
        // the rest of this read.
        if (time >= durationMs_) {
            over_ = true;
            break;
        }
        lastTime_ = time;
        reader_.appendOne(target, i);
    }
}

// The last test ends the run without waiting for a sample that would be discarded: at 10 ms over
// 100 ms, the sample at 90 is the last one wanted. The clock test covers a stream that falls
// silent.
bool StreamRun::over() const {
    return over_ || elapsedSeconds() > durationSeconds_ + kGraceSeconds ||
           (lastTime_ && *lastTime_ + intervalMs_ >= durationMs_);
}

// Uses the steady clock, so a change of the system time does not shorten or stretch the grace
// period.
double StreamRun::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace emulon::cli
