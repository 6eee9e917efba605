#include "interrupt.h"

#include <atomic>
#include <csignal>

#include "signal_handler.h"

namespace emulon::cli {

namespace {

// Set from the signal handler, which on Windows runs on a thread of its own.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void onInterrupt(int) { requested.store(true); }

}  // namespace

InterruptWatch::InterruptWatch() : previous_(replaceInterruptHandler(onInterrupt)) {}

InterruptWatch::~InterruptWatch() {
    if (previous_ != SIG_ERR) replaceInterruptHandler(previous_);
}

bool interruptRequested() { return requested.load(); }

void clearInterrupt() { requested.store(false); }

}  // namespace emulon::cli
