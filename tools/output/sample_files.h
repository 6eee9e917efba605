// Files that other instruments' tools open: sigrok session files (.sr, for
// sigrok-cli and PulseView) and IEEE float WAV, both of volts per channel.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "recording.h"

namespace emulon::output {

// A sigrok session of version 2: the channels as analog traces named by
// their letters, float32 volts, the sample rate in whole Hz.
void writeSigrokSession(std::ostream& out, const Recording& recording);

// IEEE float WAV (format 3), 32 bits, one channel per trace: each trace's
// range full scale is +-1. A WAV's rate is a whole number of Hz.
void writeWav(std::ostream& out, const Recording& recording);

// The whole number of Hz the two formats write for the recording's interval,
// and whether it is the exact rate.
struct WrittenRate {
    uint64_t hertz;
    bool exact;
};
WrittenRate writtenRate(const Recording& recording);

// libsigrok's spelling of a rate: "200 kHz", "1 MHz", "333333333 Hz".
std::string sigrokRateText(uint64_t hertz);

}  // namespace emulon::output
