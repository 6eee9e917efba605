// The command line turned into Settings, before any unit is opened: a
// fuzzer can feed this any argument vector.
#pragma once

#include <optional>
#include <string>

#include "settings.h"

namespace emulon::cli {

struct ParseOutcome {
    std::optional<Settings> settings;  // present: run these
    int exitCode = 0;                  // otherwise exit with this code ...
    std::string text;                  // ... after writing this: help (code 0, stdout) or one error line (stderr)
};

// Never throws.
ParseOutcome parseCommandLine(int argc, const char* const* argv) noexcept;

}  // namespace emulon::cli
