/*
 * Captures one block by starting it, polling until it is ready and reading its counts; failed
 * expectations are recorded without stopping it, so the vector keeps its full length.
 */
#include "library/opt_in_fixture.h"

#include "support/polling.h"

namespace emulon::testing {

std::vector<int16_t> OptInLibrary::captureChannelA(int16_t handle, int32_t samples, int16_t timebase) {
    std::vector<int16_t> values(static_cast<std::size_t>(samples));
    EXPECT_EQ(api().runBlock(handle, samples, timebase, 1, nullptr), 1);
    EXPECT_TRUE(eventually([&] { return api().ready(handle) == 1; }));
    const int32_t read = api().getValues(handle, values.data(), nullptr, nullptr, nullptr, nullptr, samples);
    EXPECT_EQ(read, samples);
    return values;
}

}  // namespace emulon::testing
