// A command that cannot go on: a one-line message and the exit code.
#pragma once

#include <stdexcept>
#include <string>

#include "exit_codes.h"

namespace emulon::cli {

class CommandError : public std::runtime_error {
public:
    CommandError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

}  // namespace emulon::cli
