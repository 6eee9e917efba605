// A fast uniform generator of integers 0 to 32767, one state per thread.
#pragma once

#include <cstdint>

namespace emulon {

constexpr int32_t kRandomMax = 32767;

// Seeds the calling thread's generator; a thread never seeded starts from a
// fixed state.
void seedRandom(uint32_t seed);
int32_t nextRandom();

// The calling thread's generator held in a local for a run of draws: the
// same sequence as nextRandom(), without a thread-local access per draw.
class ThreadRandom {
public:
    ThreadRandom();
    ~ThreadRandom();  // hands the state back to the thread
    ThreadRandom(const ThreadRandom&) = delete;
    ThreadRandom& operator=(const ThreadRandom&) = delete;

    int32_t next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};

}  // namespace emulon
