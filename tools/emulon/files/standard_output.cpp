/*
 * Flushes std::cout and turns a failed stream into a CommandError.
 */
#include "standard_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "command_error.h"

namespace emulon::cli {

void flushStdout() {
    // Cleared so that an older error is not reported.
    errno = 0;
    std::cout.flush();
    if (std::cout) return;
    const int error = errno;
    throw CommandError(kExitFailure, "cannot write stdout" + (error ? ": " + std::string(std::strerror(error)) : ""));
}

}  // namespace emulon::cli
