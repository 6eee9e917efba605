// A fixed sequence of calls, as an application would make them, run in a
// process of its own: its counts and times go to argv[1] (block captures,
// the same bytes for the same seed) and argv[1].stream (streamed samples as
// "time value" lines, which only repeat at the same times).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "support/library_functions.h"
#include "support/library_loader.h"
#include "support/polling.h"

namespace {

using emulon::testing::LibraryFunctions;

// Stops at whatever value is not 0, so a result other than 1 ends the wait too; the read that
// follows must then still give the full sample count.
bool waitUntilReady(const LibraryFunctions& api, int16_t handle) {
    return emulon::testing::eventually([&] { return api.ready(handle) != 0; });
}

// Writes the elements' memory as it stands, without a length or separator, so Value must be a
// plain number type and files compare only between runs on like machines.
template <typename Value>
void writeAll(std::ofstream& out, const std::vector<Value>& values) {
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(Value)));
}

// Each stage has its own exit code: 2 for the library, 3 for its functions, 4 for the open, 5 for
// set-up or block captures, 6 for streaming or the output files.
int run(const char* outputPath) {
    emulon::testing::LoadedLibrary library;
    if (!library.isLoaded()) return 2;
    const LibraryFunctions api(library);
    if (!api.complete()) return 3;

    const int16_t handle = api.openUnit(0);
    if (handle == 0) return 4;
    // From here ok gathers the results; once it is false, && skips the later calls.
    bool ok = api.setChannel(handle, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V) == 1 &&
              api.setChannel(handle, EMULON_CHANNEL_B, 1, 1, EMULON_RANGE_1V) == 1 &&
              api.setSiggen(handle, 1, EMULON_CHANNEL_A, 1000.0f, 1.5f, 0.0f, EMULON_WAVE_SINE) == 1 &&
              api.setSiggen(handle, 1, EMULON_CHANNEL_B, 2500.0f, 0.8f, 0.1f, EMULON_WAVE_STORED_3) == 1;
    constexpr int32_t kSamples = 2000;
    std::ofstream blocks(outputPath, std::ios::binary);
    // A triggered capture, then an untriggered one.
    for (const int16_t source : {int16_t{EMULON_CHANNEL_A}, int16_t{EMULON_TRIGGER_NONE}}) {
        std::vector<int32_t> times(kSamples);
        std::vector<int16_t> a(kSamples);
        std::vector<int16_t> b(kSamples);
        int16_t overflow = 0;
        ok = ok && api.setTrigger(handle, source, 0, EMULON_RISING, -25, 0) == 1 &&
             api.runBlock(handle, kSamples, 8, 1, nullptr) == 1 && waitUntilReady(api, handle) &&
             api.getTimesAndValues(handle, times.data(), a.data(), b.data(), nullptr, nullptr, &overflow,
                                   EMULON_TIME_PS, kSamples) == kSamples;
        // One pass adds 2000 * 4 bytes of times, 2 * 2000 * 2 bytes of counts and 2 bytes of
        // overflow, 16002 in all; two passes make 32004.
        writeAll(blocks, times);
        writeAll(blocks, a);
        writeAll(blocks, b);
        blocks.write(reinterpret_cast<const char*>(&overflow), sizeof overflow);
    }
    if (!ok) return 5;

    // Kept apart from the blocks because the number of streamed samples depends on real time,
    // which would spoil a comparison byte by byte.
    std::ofstream streamed(std::string(outputPath) + ".stream");
    ok = api.runStreaming(handle, 1, 0, 0) == 1;
    for (int read = 0; ok && read < 3; ++read) {
        // At one sample per millisecond a pause of 30 ms gives about 30 values, well within the
        // 1000 the buffers hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::vector<int32_t> times(1000);
        std::vector<int16_t> a(1000);
        const int32_t n =
            api.getTimesAndValues(handle, times.data(), a.data(), nullptr, nullptr, nullptr, nullptr, 0, 1000);
        for (int32_t i = 0; i < n; ++i) streamed << times[i] << ' ' << a[i] << '\n';
    }
    api.closeUnit(handle);
    // An output file that could not be opened leaves its stream in a failed state, which ends in 6
    // here even when the calls succeeded.
    return ok && blocks && streamed ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 1;
    }
    return run(argv[1]);
}
