// How the Ctrl+C handler is installed, which differs by system.
#pragma once

namespace emulon::cli {

using SignalHandler = void (*)(int);

// Installs handler for SIGINT so that a system call it interrupts (an open()
// that waits for a FIFO's reader, a blocked write) returns rather than
// resumes; gives the handler it replaced.
SignalHandler replaceInterruptHandler(SignalHandler handler);

}  // namespace emulon::cli
