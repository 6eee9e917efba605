/*
 * Puts a hand-set counter in place of the library's tick source. The source is a plain function
 * without context, so the value lives in one atomic that all instances share.
 */
#include "support/fake_tick.h"

#include <atomic>

#include "platform/tick.h"

namespace emulon::testing {

namespace {
std::atomic<uint32_t> gFakeNow{0};
uint32_t readFake() { return gFakeNow.load(); }
}  // namespace

FakeTick::FakeTick(uint32_t start) {
    // Stored before installation, so that the first read through the seam already sees start.
    gFakeNow.store(start);
    platform::setTickSourceForTesting(&readFake);
}

FakeTick::~FakeTick() { platform::setTickSourceForTesting(nullptr); }

void FakeTick::set(uint32_t tick) { gFakeNow.store(tick); }
// Unsigned addition wraps: 0xFFFFFFFF advanced by 1 becomes 0.
void FakeTick::advance(uint32_t ms) { gFakeNow.fetch_add(ms); }
uint32_t FakeTick::now() const { return gFakeNow.load(); }

}  // namespace emulon::testing
