// Ctrl+C as a request the commands answer, rather than an abrupt end: while
// an InterruptWatch lives, SIGINT only sets a flag that they poll.
#pragma once

namespace emulon::cli {

class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();  // restores the handler it replaced
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    void (*previous_)(int);
};

bool interruptRequested();
// A command that has answered one interrupt (a stream that ended on it)
// clears it, so that a further one still counts.
void clearInterrupt();

}  // namespace emulon::cli
