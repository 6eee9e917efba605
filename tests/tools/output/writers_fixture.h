// A small recording for the writer tests, and a file each test writes and
// reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "recording.h"

namespace emulon::output::testing {

// Two channels on different ranges; B's counts reach both ends of the scale.
inline Recording smallRecording() {
    Recording recording;
    recording.model = "ZT9B";
    recording.timeUnit = "ns";
    recording.secondsPerTimeUnit = 1e-9;
    recording.intervalSeconds = 10e-9;
    recording.times = {-10, 0, 10};
    Trace a;
    a.name = 'A';
    a.fullScaleVolts = 1.0;
    a.counts = {16384, -256, 0};
    Trace b;
    b.name = 'B';
    b.fullScaleVolts = 2.0;
    b.dcCoupled = false;
    b.counts = {-32768, 32767, 4096};
    recording.traces = {a, b};
    return recording;
}

// Longer than the writers' blocks: every count of channel A once and again,
// B running the other way, times in steps of 10.
inline Recording longRecording(std::size_t samples) {
    Recording recording = smallRecording();
    recording.times.resize(samples);
    for (auto& trace : recording.traces) trace.counts.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        recording.times[i] = static_cast<int32_t>(i * 10) - 1000;
        recording.traces[0].counts[i] = static_cast<int16_t>(i * 7);
        recording.traces[1].counts[i] = static_cast<int16_t>(-static_cast<int32_t>(i * 3));
    }
    return recording;
}

class WrittenFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    template <typename Writer>
    std::string writeAndRead(Writer writer, const Recording& recording) {
        {
            std::ofstream out(path_, std::ios::binary);
            writer(out, recording);
        }
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_ =
        std::string("emulon_writer_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".out";
};

}  // namespace emulon::output::testing
