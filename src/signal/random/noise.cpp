#include "signal/random/noise.h"

#include "signal/random/random.h"

namespace emulon {

NoiseKey drawNoiseKey() {
    // Five 15-bit draws fill the 64 bits; the stream mix spreads them.
    ThreadRandom random;
    NoiseKey key = 0;
    for (int draw = 0; draw < 5; ++draw) key = (key << 15) ^ static_cast<NoiseKey>(random.next());
    return key;
}

}  // namespace emulon
