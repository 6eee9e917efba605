// Where a trigger search pass takes its random draws from.
#pragma once

#include <cstdint>

#include "signal/random/random.h"

namespace emulon {

// The randomness of a pass: the jitter of its start and the noise of its
// samples, as draws uniform on 0 to kRandomMax. Any such source serves, a
// thread's own generator or a seeded one.
class SearchRandom {
public:
    virtual int32_t draw() = 0;

protected:
    ~SearchRandom() = default;
};

// The calling thread's generator, held for the pass and handed back at its
// end: what the worker draws from.
class ThreadSearchRandom final : public SearchRandom {
public:
    int32_t draw() override;

private:
    ThreadRandom random_;
};

// A generator of its own, reproducible from its seed.
class SeededSearchRandom final : public SearchRandom {
public:
    explicit SeededSearchRandom(uint64_t seed) : state_(seed) {}
    int32_t draw() override;

private:
    uint64_t state_;
};

}  // namespace emulon
