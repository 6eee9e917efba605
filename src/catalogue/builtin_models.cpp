/*
 * Holds the constant table that DeviceCatalogue's constructor copies row by row, so a row's
 * position is its catalogue index and reordering rows changes which model an index opens. The rows
 * are positional initialisers and must follow the field order of DeviceDescriptor. They use
 * constants only, so the table is ready before the catalogue object is built during static
 * initialisation.
 */
#include "catalogue/builtin_models.h"

namespace emulon {

namespace {
// Range masks: allowed range indices 3..10, 2..12 and 2..10.
constexpr int32_t k100mVto20V = 0x7F8;
// setChannel tests 1 << range against the channel's mask: range 12 (100 V) gives 0x1000, which is
// set here but not in the 20 V masks. A mask of 0 refuses every range.
constexpr int32_t k50mVto100V = 0x1FFC;
// Differs from k100mVto20V only in bit 2 (0x4), which admits range 2, 50 mV.
constexpr int32_t k50mVto20V = 0x7FC;
}  // namespace

// clang-format off
const DeviceDescriptor kBuiltinModels[kCatalogueSize] = {
//   name     ch  rangeMask (positions 0..4)                                    maxSampleRate tb  api adc bufferSamples shared ext ets hyst ovs interp bAt0
    {"ZT9B",  2, {k100mVto20V, k100mVto20V, k100mVto20V, k100mVto20V, 0}, 1000000000, 20, 16, 8,  4194304, 1, 1, 20, 21, 16,  1, 0},
    {"ZT9A",  2, {k100mVto20V, k100mVto20V, k100mVto20V, k100mVto20V, 0}, 1000000000, 20, 16, 8,  1048576, 1, 1, 20, 21, 16,  1, 0},
    {"ZT7QA", 4, {k50mVto100V, k50mVto100V, k50mVto100V, k50mVto100V, 0},   80000000, 20, 16, 12, 1048576, 1, 0, 20, 21, 16,  1, 0},
    {"ZT7QB", 4, {k50mVto100V, k50mVto100V, k50mVto100V, k50mVto100V, 0},   80000000, 20, 16, 12, 1048576, 1, 0, 20, 21, 16,  1, 0},
    {"ZT7DA", 2, {k50mVto100V, k50mVto100V, k50mVto100V, k50mVto100V, 0},   80000000, 20, 16, 12, 1048576, 1, 0, 20, 21, 16,  1, 0},
    {"ZT7DB", 2, {k50mVto100V, k50mVto100V, k50mVto100V, k50mVto100V, 0},   80000000, 20, 16, 12, 1048576, 1, 0, 20, 21, 16,  1, 0},
    {"ZT3A",  2, {k50mVto20V,  k50mVto20V,  0,           0,           0},   20000000, 17, 16, 8,    32768, 1, 0,  0, 21, 256, 1, 0},
    {"ZT3B",  2, {k50mVto20V,  k50mVto20V,  0,           0,           0},   40000000, 23, 16, 8,     7680, 1, 0, 50,  6, 256, 0, 0},
    {"ZT3C",  2, {k50mVto20V,  k50mVto20V,  0,           0,           0},  100000000, 23, 16, 8,     7680, 1, 0, 40,  6, 256, 0, 0},
    {"ZT3D",  2, {k50mVto20V,  k50mVto20V,  0,           0,           0},  200000000, 23, 16, 8,    15872, 1, 0, 40,  6, 256, 0, 1},
    {"ZT1B",  1, {k100mVto20V, 0,           0,           0,           0},  100000000, 18, 16, 8,    24476, 0, 0, 50,  6, 256, 0, 0},
    {"ZT1A",  1, {k100mVto20V, 0,           0,           0,           0},   50000000, 17, 16, 8,     8092, 0, 0, 25,  6, 256, 0, 0},
};
// clang-format on

}  // namespace emulon
