// Everything of a unit that a failing call must leave as it was, recorded so
// that a comparison names what changed.
#pragma once

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "instrument/emulon_object.h"

namespace emulon::testing {

// The settings of one signal source that the instrument operations write.
struct SourceSettings {
    bool dcCoupled;
    bool isTriggerSource;
    int32_t autoTriggerMs;
    bool rising;
    int16_t triggerDelay;
    bool armed;

    auto fields() const { return std::tie(dcCoupled, isTriggerSource, autoTriggerMs, rising, triggerDelay, armed); }
};

struct UnitSnapshot {
    UnitSettings settings;
    BlockCapture capture;
    Stream stream;
    std::vector<ChannelSettings> channels;
    std::vector<SourceSettings> sources;

    explicit UnitSnapshot(EmulonObject& unit)
        : settings(unit.settings()), capture(unit.blockCapture()), stream(unit.stream()) {
        for (int32_t c = 0; c < unit.descriptor().channelCount; ++c) channels.push_back(unit.channel(c));
        for (int32_t s = 0; s < unit.sourceCount(); ++s) {
            const SignalGenerator& source = *unit.signalSource(s);
            sources.push_back({source.dcCoupled(), source.isTriggerSource(), source.autoTriggerMs(), source.rising(),
                               source.triggerDelay(), source.armed()});
        }
    }
};

// Compares field by field so that a failure names what changed.
inline void expectSameUnit(const UnitSnapshot& after, const UnitSnapshot& before) {
    EXPECT_EQ(after.settings.fields(), before.settings.fields());
    EXPECT_EQ(after.capture.fields(), before.capture.fields());
    EXPECT_EQ(after.stream.fields(), before.stream.fields());
    ASSERT_EQ(after.channels.size(), before.channels.size());
    for (std::size_t c = 0; c < before.channels.size(); ++c) {
        EXPECT_EQ(std::tie(after.channels[c].enabled, after.channels[c].dcCoupled, after.channels[c].rangeIndex),
                  std::tie(before.channels[c].enabled, before.channels[c].dcCoupled, before.channels[c].rangeIndex))
            << "channel " << c;
    }
    ASSERT_EQ(after.sources.size(), before.sources.size());
    for (std::size_t s = 0; s < before.sources.size(); ++s) {
        EXPECT_EQ(after.sources[s].fields(), before.sources[s].fields()) << "source " << s;
    }
}

inline void expectUnchanged(EmulonObject& unit, const UnitSnapshot& before) {
    expectSameUnit(UnitSnapshot(unit), before);
}

}  // namespace emulon::testing
