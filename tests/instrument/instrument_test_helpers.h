// Helpers for instrument tests: find a model by name, open units through the
// exported functions, and record everything a failing call must leave as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "Emulon.h"
#include "api/unit_table.h"
#include "catalogue/device_catalogue.h"
#include "instrument/emulon_object.h"

namespace emulon::testing {

inline int32_t catalogueIndexOf(const char* name) {
    const DeviceCatalogue& catalogue = DeviceCatalogue::instance();
    for (int32_t i = 0; i < catalogue.size(); ++i) {
        if (std::strcmp(catalogue.at(i).name, name) == 0) return i;
    }
    ADD_FAILURE() << "no model named " << name;
    return 0;
}

// A unit opened through EmulonOpenUnit, closed again when the test ends.
class OpenedUnit {
public:
    explicit OpenedUnit(const char* model) : handle_(EmulonOpenUnit(static_cast<int16_t>(catalogueIndexOf(model)))) {
        EXPECT_NE(handle_, 0) << model;
    }
    ~OpenedUnit() {
        if (handle_ != 0) EmulonCloseUnit(handle_);
    }
    OpenedUnit(const OpenedUnit&) = delete;
    OpenedUnit& operator=(const OpenedUnit&) = delete;

    int16_t handle() const { return handle_; }
    // The object behind the handle, as the exported functions find it.
    EmulonObject& object() const {
        // Thrown rather than dereferenced: GoogleTest reports it as a failure.
        EmulonObject* unit = unitTable().find(handle_);
        if (unit == nullptr) throw std::runtime_error("no unit behind the handle");
        return *unit;
    }

private:
    int16_t handle_;
};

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
