// The compact forms of --channel, --siggen and --trigger:
//   --channel A:range=2V:coupling=dc     (or A:off)
//   --siggen  A:sine:1kHz:1V:offset=0.5V (or A:off; ext names the external input)
//   --trigger A:rising:0.2V:delay=-50:auto=100ms
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "settings.h"

namespace emulon::cli {

// A malformed argument; what() is a one-line message naming it.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ChannelSetting parseChannelSetting(std::string_view argument);
SignalSetting parseSignalSetting(std::string_view argument);
TriggerSetting parseTriggerSetting(std::string_view argument);

// "sine", "square", "triangle", "ramp-up", "ramp-down", "stored1" to "stored4".
std::string waveTypeName(int16_t waveType);
bool isStoredWave(int16_t waveType);
std::string waveTypeNames();

}  // namespace emulon::cli
