// What the test process itself holds: threads, memory, address space.
#pragma once

#include <cstdint>
#include <string>

namespace emulon::testing {

struct ProcessFigures {
    int threads = 0;
    // Memory backed by storage: committed pages on Windows, resident pages elsewhere.
    uint64_t memoryBytes = 0;
    // Address space taken, reserved or committed.
    uint64_t addressSpaceBytes = 0;
};

ProcessFigures measureProcess();

// "threads 3, memory 2.5 MB, address space 1534.0 MB"
std::string describe(const ProcessFigures& figures);

// The thread-local storage slots (keys) that the process could still take.
// It takes them all for a moment: call it only while no other thread may
// need one.
int countFreeThreadSlots();

}  // namespace emulon::testing
