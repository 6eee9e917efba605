// Makes every operator new of the test program fail while an instance lives.
#pragma once

namespace emulon::testing {

class AllocationFailure {
public:
    AllocationFailure();
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

}  // namespace emulon::testing
