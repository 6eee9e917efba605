// A recorded waveform: a text file of volts, one value a line, replayed
// periodically by a signal source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/outcome.h"

namespace emulon::scenario {

constexpr int32_t kMaxRecordedValues = 16777216;
// Room for that many values of up to 16 bytes a line, with their sign,
// exponent and a few comments; a larger file is refused unread.
constexpr std::size_t kMaxRecordingBytes = std::size_t{256} * 1024 * 1024;

// The values of a recording, or a reason naming the line: one finite value
// per line; lines that start with '#' (after blanks) and blank lines are
// skipped. At least one and at most kMaxRecordedValues values.
Outcome<std::vector<float>> parseRecordedWave(std::string_view text);

}  // namespace emulon::scenario
