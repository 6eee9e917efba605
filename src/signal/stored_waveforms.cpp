#include "signal/stored_waveforms.h"

#include <algorithm>
#include <array>

#include "signal/stored_waveform_data.h"

namespace emulon {

namespace {

constexpr int32_t kExtremesBlock = 64;
constexpr int32_t kExtremesBlocks = (kStoredWaveformLength + kExtremesBlock - 1) / kExtremesBlock;

// The extremes of every block of 64 entries, so that a range query reads at
// most two partial blocks and one entry per whole block.
struct BlockExtremes {
    std::array<StoredExtremes, kExtremesBlocks> blocks;
};

BlockExtremes blockExtremesOf(const int32_t* table) {
    BlockExtremes result{};
    for (int32_t block = 0; block < kExtremesBlocks; ++block) {
        const int32_t first = block * kExtremesBlock;
        const int32_t last = std::min(first + kExtremesBlock, kStoredWaveformLength) - 1;
        StoredExtremes extremes{table[first], table[first]};
        for (int32_t i = first + 1; i <= last; ++i) {
            extremes.lowest = std::min(extremes.lowest, table[i]);
            extremes.highest = std::max(extremes.highest, table[i]);
        }
        result.blocks[static_cast<std::size_t>(block)] = extremes;
    }
    return result;
}

const BlockExtremes& blockExtremes(int32_t waveType) {
    // Built once, on first use, by whichever thread gets there first.
    static const std::array<BlockExtremes, 4> tables = {
        blockExtremesOf(storedWaveform(5)), blockExtremesOf(storedWaveform(6)), blockExtremesOf(storedWaveform(7)),
        blockExtremesOf(storedWaveform(8))};
    return tables[static_cast<std::size_t>(waveType - 5)];
}

}  // namespace

StoredExtremes storedWaveformExtremes(int32_t waveType, int32_t first, int32_t last) {
    const int32_t* table = storedWaveform(waveType);
    const BlockExtremes& extremes = blockExtremes(waveType);
    StoredExtremes result{table[first], table[first]};
    const auto include = [&result](StoredExtremes more) {
        result.lowest = std::min(result.lowest, more.lowest);
        result.highest = std::max(result.highest, more.highest);
    };
    int32_t i = first;
    while (i <= last) {
        if (i % kExtremesBlock == 0 && i + kExtremesBlock - 1 <= last) {
            include(extremes.blocks[static_cast<std::size_t>(i / kExtremesBlock)]);
            i += kExtremesBlock;
        } else {
            include(StoredExtremes{table[i], table[i]});
            ++i;
        }
    }
    return result;
}

const int32_t* storedWaveform(int32_t waveType) {
    switch (waveType) {
        case 5:
            return kStoredWaveformTable1;
        case 6:
            return kStoredWaveformTable2;
        case 7:
            return kStoredWaveformTable3;
        case 8:
            return kStoredWaveformTable4;
        default:
            return nullptr;
    }
}

float tableMean(const int32_t* table, int32_t count) {
    if (table == nullptr || count <= 0) return 0.0f;
    // Millivolt sums of any table stay far below 2^53, so the double sum is exact.
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += table[i];
    // The volatile stores make x87 builds round to float, double and float here
    // instead of carrying extended precision through, which changes the result.
    volatile float total = static_cast<float>(sum);
    volatile double quotient = static_cast<double>(total) / count;
    volatile float mean = static_cast<float>(quotient);
    return mean;
}

}  // namespace emulon
