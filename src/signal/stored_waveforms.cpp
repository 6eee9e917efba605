#include "signal/stored_waveforms.h"

#include "signal/stored_waveform_data.h"

namespace emulon {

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
