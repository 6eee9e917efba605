// stdout as the tool's data channel: a write that fails there (a full disk,
// a closed pipe) is an error like any other.
#pragma once

namespace emulon::cli {

// Flushes std::cout; throws CommandError naming the reason when anything
// written to it was lost.
void flushStdout();

}  // namespace emulon::cli
