// A tick counter that tests set by hand, installed through the library's seam.
#pragma once

#include <cstdint>

namespace emulon::testing {

class FakeTick {
public:
    explicit FakeTick(uint32_t start = 100000);  // installs itself
    ~FakeTick();                                 // restores the system counter
    FakeTick(const FakeTick&) = delete;
    FakeTick& operator=(const FakeTick&) = delete;

    void set(uint32_t tick);
    void advance(uint32_t ms);
    uint32_t now() const;
};

}  // namespace emulon::testing
