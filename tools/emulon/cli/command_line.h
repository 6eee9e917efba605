// The command line turned into Settings, before any unit is opened: a
// fuzzer can feed this any argument vector.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings.h"

namespace emulon::cli {

struct ParseOutcome {
    std::optional<Settings> settings;  // present: run these
    int exitCode = 0;                  // otherwise exit with this code ...
    std::string text;                  // ... after writing this: help (code 0, stdout) or one error line (stderr)
};

// Never throws.
ParseOutcome parseCommandLine(int argc, const char* const* argv) noexcept;

// The command line as its help describes it, for the man page and the shell
// completion made from it, so that neither can drift from it.
struct OptionReference {
    std::vector<std::string> names;  // "-o", "--output"; none for a positional
    std::string positional;          // a positional's name, "model"
    std::string value;               // what an option takes, "FILE"; empty for a flag
    std::string description;
};
struct CommandReference {
    std::string name;  // "capture", "scenario check"; empty for the program itself
    std::string description;
    std::vector<OptionReference> options;
};
struct ToolReference {
    std::string program, description, footer;
    std::vector<CommandReference> commands;  // the program first, then each subcommand, depth first
};
ToolReference toolReference();

}  // namespace emulon::cli
