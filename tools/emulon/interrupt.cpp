#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace emulon::cli {

namespace {

// Set from the signal handler, which on Windows runs on a thread of its own.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void onInterrupt(int) { requested.store(true); }

}  // namespace

InterruptWatch::InterruptWatch() : previous_(std::signal(SIGINT, onInterrupt)) {}

InterruptWatch::~InterruptWatch() {
    if (previous_ != SIG_ERR) std::signal(SIGINT, previous_);
}

bool interruptRequested() { return requested.load(); }

void clearInterrupt() { requested.store(false); }

}  // namespace emulon::cli
