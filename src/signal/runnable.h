// IRunnable: what a class implements to be run on a WorkerThread.
#pragma once

#include <cstdint>

namespace emulon {

class IRunnable {
public:
    // The thread body; its result becomes the thread's exit code.
    virtual int32_t run() = 0;
    // Asks a running run() to return soon; does not wait.
    virtual void stop() = 0;

protected:
    // Never destroyed through this interface.
    ~IRunnable() = default;
};

}  // namespace emulon
