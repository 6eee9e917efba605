#include "signal_handler.h"

#include <signal.h>

namespace emulon::cli {

SignalHandler replaceInterruptHandler(SignalHandler handler) {
    struct sigaction wanted {}, previous {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    // No SA_RESTART: a call the signal interrupts fails with EINTR, and its caller looks at the flag.
    wanted.sa_flags = 0;
    if (sigaction(SIGINT, &wanted, &previous) != 0) return SIG_ERR;
    return previous.sa_handler;
}

}  // namespace emulon::cli
