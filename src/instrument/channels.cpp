#include <cmath>

#include "Emulon.h"
#include "instrument/emulon_object.h"
#include "instrument/range_table.h"
#include "numeric/rounding.h"
#include "trace/refusal.h"

namespace emulon {

namespace {

// Full scale for a conversion on `channel`, or 0 when the number names no
// input with a range: "no trigger" and any number beyond the inputs.
float fullScaleFor(int32_t channel, const DeviceDescriptor& model, const ChannelSettings* channels) {
    if (channel >= 0 && channel < model.channelCount) return kRangeTable[channels[channel].rangeIndex];
    // The external input has no settings of its own; its code is never a
    // channel number, as no model has more than four channels.
    if (channel == EMULON_TRIGGER_EXTERNAL) return kRangeTable[EMULON_EXTERNAL_TRIGGER_RANGE];
    return 0.0f;
}

}  // namespace

int16_t EmulonObject::setChannel(int16_t channel, int16_t enabled, int16_t dcCoupled, int16_t range) {
    if (channel < 0 || channel >= descriptor_.channelCount) return refuseChannel(channel);
    if (range < 0 || range >= kRangeCount) return refuse("range %d is outside 0..%d", range, kRangeCount - 1);
    if ((descriptor_.rangeMask[channel] & (INT32_C(1) << range)) == 0) {
        return refuse("range %d (%g V) is not offered on channel %c of %s", range, kRangeTable[range],
                      static_cast<char>('A' + channel), descriptor_.name);
    }

    ChannelSettings& settings = channels_[channel];
    settings.enabled = enabled;
    settings.dcCoupled = dcCoupled;
    settings.rangeIndex = range;  // the only writer: rangeIndex always indexes kRangeTable
    sources_[channel].setDcCoupled(dcCoupled > 0);
    return 1;
}

CountScale EmulonObject::countScale(int32_t channel) const {
    return CountScale{fullScaleFor(channel, descriptor_, channels_.get()), 1 << (descriptor_.adcBits - 1), adcStep(),
                      static_cast<int16_t>(apiMinCount()), static_cast<int16_t>(apiMaxCount())};
}

void EmulonObject::voltsToCounts(int32_t channel, const float* volts, int16_t* counts, int32_t n,
                                 int16_t* overflow) const {
    if (n <= 0) return;
    const CountScale scale = countScale(channel);
    const float fullScale = scale.fullScale;
    if (fullScale == 0.0f) {
        for (int32_t i = 0; i < n; ++i) counts[i] = 0;
        return;
    }
    const int16_t bit = static_cast<int16_t>(1 << channel);
    const auto halfScale = static_cast<double>(scale.halfScale);
    const int32_t step = scale.step;
    const int16_t maxCount = scale.maxCount;
    const int16_t minCount = scale.minCount;

    for (int32_t i = 0; i < n; ++i) {
        const float v = volts[i];
        if (v >= fullScale) {
            if (overflow != nullptr) *overflow = static_cast<int16_t>(*overflow | bit);
            counts[i] = maxCount;
        } else if (v <= -fullScale) {
            if (overflow != nullptr) *overflow = static_cast<int16_t>(*overflow | bit);
            counts[i] = minCount;
        } else if (std::isnan(v)) {
            // Passes neither clip test and has no converter step.
            counts[i] = 0;
        } else {
            // q is rounded to single precision before the floor: a q just
            // below a step boundary in double may land on it as a float.
            const double q = roundToDouble(static_cast<double>(v) * halfScale / static_cast<double>(fullScale));
            const float level = std::floor(roundToFloat(q));
            counts[i] = static_cast<int16_t>(static_cast<int32_t>(level) * step);
        }
    }
}

float EmulonObject::countsToVolts(int32_t channel, int16_t count) const {
    const float fullScale = fullScaleFor(channel, descriptor_, channels_.get());
    if (fullScale == 0.0f) return 0.0f;
    // Divides by the API half scale directly: the converter's quantisation is
    // not undone.
    const double ratio = roundToDouble(static_cast<double>(count) / std::ldexp(1.0, descriptor_.apiBits - 1));
    return roundToFloat(ratio * static_cast<double>(fullScale));
}

int32_t EmulonObject::apiMinCount() const { return -(1 << (descriptor_.apiBits - 1)); }
int32_t EmulonObject::apiMaxCount() const { return (1 << (descriptor_.apiBits - 1)) - 1; }

int16_t EmulonObject::getMinMaxAdc(int32_t* minAdc, int32_t* maxAdc) const {
    if (minAdc != nullptr) *minAdc = static_cast<int16_t>(apiMinCount());
    if (maxAdc != nullptr) *maxAdc = static_cast<int16_t>(apiMaxCount());
    return 1;
}
int32_t EmulonObject::adcStep() const { return 1 << (descriptor_.apiBits - descriptor_.adcBits); }

}  // namespace emulon
