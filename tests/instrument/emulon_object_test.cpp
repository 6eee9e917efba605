/*
 * Checks how a freshly built unit looks on each catalogue model: idle, with default settings and
 * with signal sources that match the model. Sources are indexed by channel number, and a model
 * with an external trigger input has one more at index channelCount. The parameter of EveryModel
 * is a catalogue index, so the suite follows kCatalogueSize without edits.
 */
#include "instrument/emulon_object.h"

#include <gtest/gtest.h>

#include "catalogue/device_catalogue.h"

namespace emulon {
namespace {

class EveryModel : public ::testing::TestWithParam<int32_t> {};

TEST_P(EveryModel, NewUnitStartsIdleWithDefinedSettings) {
    EmulonObject unit(GetParam());
    EXPECT_EQ(unit.settings(), UnitSettings{});
    EXPECT_EQ(unit.settings().triggerSource, EMULON_TRIGGER_NONE);
    EXPECT_EQ(unit.settings().etsMode, 0);
    EXPECT_EQ(unit.blockCapture(), BlockCapture{});
    EXPECT_FALSE(unit.stream().active);
    EXPECT_EQ(unit.enabledChannelCount(), 0);
    for (int32_t c = 0; c < unit.descriptor().channelCount; ++c) EXPECT_EQ(unit.channel(c), ChannelSettings{});
    // Runs to sourceCount(), so the external input's source is checked too.
    for (int32_t s = 0; s < unit.sourceCount(); ++s) {
        const SignalGenerator& source = *unit.signalSource(s);
        EXPECT_FALSE(source.on());
        EXPECT_FALSE(source.hasWorker());
        EXPECT_EQ(source.startTime(), 0.0);
    }
}

TEST_P(EveryModel, HasOneSourcePerChannelAndOneForTheExternalInput) {
    EmulonObject unit(GetParam());
    const int32_t channels = unit.descriptor().channelCount;
    const bool external = unit.descriptor().hasExtTrigger != 0;
    EXPECT_EQ(unit.sourceCount(), channels + (external ? 1 : 0));
    for (int32_t c = 0; c < channels; ++c) EXPECT_NE(unit.signalSource(c), nullptr);
    EXPECT_EQ(unit.signalSource(channels) != nullptr, external);
    EXPECT_EQ(unit.signalSource(channels + 1), nullptr);
    EXPECT_EQ(unit.signalSource(-1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryModel, ::testing::Range(0, kCatalogueSize));

TEST(EmulonObject, SourcesMatchTheModelShapes) {
    // The arguments are catalogue positions: 0 is ZT9B, two channels with the external input at
    // source 2; 2 is ZT7QA with four channels; 11 is ZT1A with one. Reordering the catalogue
    // breaks these expectations.
    EmulonObject zt9b(0);
    EXPECT_NE(zt9b.signalSource(2), nullptr);
    EXPECT_EQ(zt9b.signalSource(3), nullptr);
    EXPECT_EQ(zt9b.signalSource(4), nullptr);
    EmulonObject zt7qa(2);
    EXPECT_NE(zt7qa.signalSource(3), nullptr);
    EXPECT_EQ(zt7qa.signalSource(4), nullptr);
    EmulonObject zt1a(11);
    EXPECT_EQ(zt1a.signalSource(1), nullptr);
}

}  // namespace
}  // namespace emulon
