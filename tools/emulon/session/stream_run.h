// A stream as the driver runs it: started on the unit, read in pieces until
// its duration has passed, and stopped when it goes. It counts the samples
// whose times it skips and notes a lasting fault that cuts it short.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording.h"
#include "settings.h"
#include "unit.h"

namespace emulon::cli {

// The recording's times and scale as a stream at intervalMs gives them.
void timeAsStream(output::Recording& recording, int32_t intervalMs);

// EmulonRunStreaming at intervalMs; the driver's refusal, with its reason,
// is the same for every run that starts a stream.
void startStream(const Unit& unit, int32_t intervalMs);

// The buffers of one stream read, one per trace, kept from read to read.
class StreamReader {
public:
    explicit StreamReader(const std::vector<output::Trace>& traces);
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The values new since the last read, as many as the buffers hold; 0
    // when there are none. overflow gets the read's bits.
    int32_t read(const Unit& unit, int16_t* overflow);
    int64_t time(int32_t index) const { return times_[static_cast<std::size_t>(index)]; }
    // Appends the first count values read to the recording's times and traces.
    void appendTo(output::Recording& recording, int32_t count) const;
    void appendOne(output::Recording& recording, int32_t index) const;

private:
    std::vector<int32_t> times_;
    std::vector<std::vector<int16_t>> counts_;  // one per trace
    ChannelBuffers buffers_;
};

class StreamRun {
public:
    // Starts the stream of the recording's traces.
    StreamRun(const Unit& unit, const InstrumentSettings& settings, const output::Recording& recording);
    ~StreamRun();
    // Stops the stream (once; the destructor stops it too).
    void stop();
    StreamRun(const StreamRun&) = delete;
    StreamRun& operator=(const StreamRun&) = delete;

    // Appends the samples of one read, those due before the end, to target,
    // whose traces are the recording's.
    void readInto(output::Recording& target);
    // Ends the stream after this read.
    void end() { over_ = true; }
    // The duration reached, the driver silent too long past it, or a read
    // that a lasting fault refused.
    bool over() const;
    double elapsedSeconds() const;

    int16_t overflow() const { return overflow_; }
    int64_t droppedSamples() const { return dropped_; }
    const std::optional<std::string>& cutShortBy() const { return cutShortBy_; }

private:
    const Unit& unit_;
    const int32_t intervalMs_;
    const double durationMs_;
    const double durationSeconds_;
    StreamReader reader_;
    std::chrono::steady_clock::time_point start_;
    // The latest sample's time.
    std::optional<int64_t> lastTime_;
    int16_t overflow_ = 0;
    // Samples whose times the stream skips, from its start on: a drop fault's,
    // or ones older than the driver still held at a read.
    int64_t dropped_ = 0;
    std::optional<std::string> cutShortBy_;
    bool over_ = false;
    bool stopped_ = false;
};

}  // namespace emulon::cli
