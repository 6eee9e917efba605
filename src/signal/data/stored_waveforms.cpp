#include "signal/data/stored_waveforms.h"

#include <algorithm>
#include <array>

#include "numeric/rounding.h"
#include "signal/data/stored_waveform_data.h"
#include "signal/wave_type.h"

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
    static const std::array<BlockExtremes, kStoredWaveCount> tables = {
        blockExtremesOf(storedWaveform(WaveStored1)), blockExtremesOf(storedWaveform(WaveStored2)),
        blockExtremesOf(storedWaveform(WaveStored3)), blockExtremesOf(storedWaveform(WaveStored4))};
    return tables[static_cast<std::size_t>(storedTableIndex(waveType))];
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
    static const int32_t* const tables[kStoredWaveCount] = {kStoredWaveformTable1, kStoredWaveformTable2,
                                                            kStoredWaveformTable3, kStoredWaveformTable4};
    return isStoredWave(waveType) ? tables[storedTableIndex(waveType)] : nullptr;
}

float tableMean(const int32_t* table, int32_t count) {
    if (table == nullptr || count <= 0) return 0.0f;
    // Millivolt sums of any table stay far below 2^53, so the double sum is exact.
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += table[i];
    // Each step rounded as stored: carrying extended precision through (x87)
    // would change the result.
    const float total = roundToFloat(sum);
    const double quotient = roundToDouble(static_cast<double>(total) / count);
    return roundToFloat(quotient);
}

}  // namespace emulon
