#include "signal_handler.h"

#include <csignal>

namespace emulon::cli {

// Ctrl+C runs the handler on a thread of its own: no call is interrupted.
SignalHandler replaceInterruptHandler(SignalHandler handler) { return std::signal(SIGINT, handler); }

}  // namespace emulon::cli
