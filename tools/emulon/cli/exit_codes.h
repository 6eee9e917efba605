// The tool's exit codes, each with the line --help gives it.
#pragma once

namespace emulon::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,         // the driver failed a call, or a file could not be written
    kExitBadArguments = 2,    // the command line is malformed
    kExitRefused = 3,         // the model refuses a setting
    kExitTriggerTimeout = 4,  // the trigger did not come in time
    kExitInterrupted = 130,   // Ctrl+C, as shells report it for a program it ends
};

struct ExitCodeDescription {
    ExitCode code;
    const char* meaning;
};

inline constexpr ExitCodeDescription kExitCodeDescriptions[] = {
    {kExitOk, "success"},
    {kExitFailure, "a driver call or a file write failed"},
    {kExitBadArguments, "bad arguments"},
    {kExitRefused, "the model refuses a setting (the message names what it allows)"},
    {kExitTriggerTimeout, "no trigger within the time-out"},
    {kExitInterrupted, "interrupted by Ctrl+C (a stream keeps what it read; other outputs stay as they were)"},
};

}  // namespace emulon::cli
