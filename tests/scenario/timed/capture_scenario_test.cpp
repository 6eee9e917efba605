// The "capture" key of a scenario: its refusals, and units that replay the
// recordings it names.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "scenario/runtime/open_settings.h"
#include "scenario/scenario.h"
#include "scenario/timed/capture_bytes.h"
#include "support/scoped_environment.h"
#include "support/unit_fixture.h"

namespace emulon {
namespace {

using scenario::Outcome;

// Two routes lead to a timed capture. The parser tests wrap one channel entry in a scenario and
// parse it with readers that serve recordings from memory, checking the parsed keys or the
// refusal's text. The open tests write real files, open units under a fake tick and compare the
// samples that the generators and the streaming call deliver. In both, the capture is chosen by
// name and the trace by its name or number.
constexpr int16_t kZT9B = 0;

// Recordings held in memory, by name, read as the scenario file's reader does.
scenario::CaptureReader capturesOf(const std::map<std::string, std::string>& files) {
    // The map is captured by copy, so the reader stays valid after the caller's map is gone.
    return [files](const std::string& name,
                   const scenario::TraceChoice& choice) -> Outcome<std::shared_ptr<const scenario::TimedTrace>> {
        const auto found = files.find(name);
        if (found == files.end()) return scenario::Failure{"\"" + name + "\" does not exist"};
        scenario::MemoryBytes bytes(found->second);
        Outcome<scenario::TimedTrace> trace = scenario::readTimedRecording(bytes, choice);
        // The recording's reason starts with a verb, such as "has no trace", so that the quoted
        // file name can be put in front of it to make a sentence.
        if (!trace) return scenario::Failure{"\"" + name + "\" " + trace.reason()};
        // The samples are moved, not copied, into a shared trace that nobody can change
        // afterwards.
        return std::make_shared<const scenario::TimedTrace>(*std::move(trace));
    };
}

// Places the entry as channel A of the any-model entry. Version 2 is the default because a version
// 1 scenario refuses captures.
Outcome<scenario::Scenario> parse(const std::string& channel, int version = 2) {
    // The WAV would be 56 bytes long but is cut at 40, right behind the "data" tag: its RIFF size
    // still promises 56 and its data size is missing.
    const std::map<std::string, std::string> files{
        {"two.sr", testing::sigrokSessionOf("1 MHz", {"A0", "SDA"}, {{1, 2, 3}, {4, 5, 6}})},
        {"lying.wav", testing::wavOf(1, 16, 3, 8000, std::string(12, '\0')).substr(0, 40)}};
    const std::string document = "{\"version\": " + std::to_string(version) +
                                 ", \"models\": {\"*\": {\"channels\": {\"A\": " + channel + "}}}}";
    // Fails for every name, so an entry that reached the text reader instead of the capture reader
    // could not pass unnoticed.
    const scenario::RecordingReader noText = [](const std::string&) -> Outcome<scenario::RecordingContents> {
        return scenario::Failure{"no text recordings here"};
    };
    return scenario::parseScenario(document, noText, capturesOf(files));
}

TEST(CaptureScenario, ReadsTheTraceAndThePlaybackKeys) {
    const Outcome<scenario::Scenario> parsed =
        parse(R"({"capture": "two.sr", "channel": "SDA", "scale": -2, "offset": 0.5, "speed": 0.25, "start": 1e-6,
                  "locked": true})");
    ASSERT_TRUE(parsed) << parsed.reason();
    // No entry is named ZT9B, so the any-model entry answers.
    const scenario::InputSignal& input = parsed->entryFor("ZT9B")->inputs.at(0);
    // Checks both the optional capture and its trace before the lines below dereference them.
    ASSERT_TRUE(input.capture && input.capture->trace);
    EXPECT_EQ(input.capture->trace->samples, (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(input.capture->scale, -2.0f);
    EXPECT_EQ(input.capture->offset, 0.5f);
    EXPECT_EQ(input.capture->speed, 0.25);
    EXPECT_EQ(input.capture->start, 1e-6);
    EXPECT_TRUE(input.locked);
    // A number counts the traces from 1, so 2 is the second, SDA, as the name chose above.
    EXPECT_EQ(parse(R"({"capture": "two.sr", "channel": 2})")->entryFor("ZT9B")->inputs[0].capture->trace->traceName,
              "SDA");
}

// The reason need only be a part of the message, so a row may give just its beginning.
struct BadEntry {
    std::string channel;
    int version;
    std::string reason;
};

TEST(CaptureScenario, RefusesBadEntriesNamingTheKeyTheFileAndTheTrace) {
    // Every refusal starts with the path of the offending entry, and most rows add the key to it.
    const std::string at = "models.*.channels.A";
    // The first row is a valid entry under version 1, refused for the version alone. Speeds of 0
    // and 1001 lie just outside the limits of 0.001 and 1000. 1e39 is a valid double but exceeds
    // the largest single, about 3.4e38, and the message prints it as 1e+39.
    const BadEntry cases[] = {
        {R"({"capture": "two.sr"})", 1, at + ".capture: a timed recording needs \"version\": 2"},
        {R"({"capture": "two.sr", "frequency": 5})", 2,
         at + ": unknown key \"frequency\" (allowed: capture, channel, scale, offset, speed, start, locked)"},
        {R"({"capture": "two.sr", "wave": "sine"})", 2, at + ": unknown key \"wave\""},
        {R"({"capture": 7})", 2, at + ".capture: must be a text, not number"},
        {R"({"capture": "two.sr", "channel": "A7"})", 2,
         at + ".capture: \"two.sr\" has no trace \"A7\" (its traces: \"A0\", \"SDA\")"},
        {R"({"capture": "two.sr", "channel": 3})", 2,
         at + ".capture: \"two.sr\" has no trace 3 (it has 2 traces: \"A0\", \"SDA\")"},
        {R"({"capture": "two.sr", "channel": 0})", 2, at + ".channel: 0 is neither a trace's name nor its number from 1"},
        {R"({"capture": "two.sr", "channel": ""})", 2, at + ".channel: is an empty name"},
        {R"({"capture": "two.sr", "speed": 0})", 2, at + ".speed: 0 is not a speed from 0.001 to 1000"},
        {R"({"capture": "two.sr", "speed": 1001})", 2, at + ".speed: 1001 is not a speed from 0.001 to 1000"},
        {R"({"capture": "two.sr", "scale": 0})", 2, at + ".scale: 0 is not a scale (a finite single other than 0)"},
        {R"({"capture": "two.sr", "scale": 1e39})", 2, at + ".scale: 1e+39 is not a scale"},
        {R"({"capture": "two.sr", "start": -1})", 2, at + ".start: -1 s lies before the recording"},
        {R"({"capture": "two.sr", "offset": "1"})", 2, at + ".offset: must be a number, not string"},
        {R"({"capture": "lying.wav"})", 2, at + ".capture: \"lying.wav\" is a WAV whose header lies"},
        {R"({"capture": "absent.sr"})", 2, at + ".capture: \"absent.sr\" does not exist"},
    };
    for (const BadEntry& bad : cases) {
        const Outcome<scenario::Scenario> parsed = parse(bad.channel, bad.version);
        EXPECT_FALSE(parsed) << bad.channel;
        EXPECT_NE(parsed.reason().find(bad.reason), std::string::npos) << bad.channel << "\n" << parsed.reason();
    }
}

// The base's fake tick stands still until a test sets or advances it, which makes the number of
// streamed samples exact.
class CaptureOpenTest : public testing::UnitFixtureOnFakeTick {
protected:
    // Takes effect at the next open; units already open keep what they read.
    void useScenario(const std::string& text) { scenario_.set(folder_.write("scenario.json", text)); }

    testing::TemporaryFolder folder_;
    testing::ScopedVariable scenario_{scenario::kScenarioVariable, std::nullopt};
    testing::ScopedVariable seed_{scenario::kSeedVariable, std::nullopt};
};

TEST_F(CaptureOpenTest, UnitsReplayTheRecordingsFromTheirOpenOnTheirClock) {
    std::vector<float> a0(1000);
    std::vector<float> a1(1000);
    // Repeats every 7 and every 5 samples, so the two traces cannot be mistaken for each other.
    // The steps are binary fractions, which lets the samples be compared exactly.
    for (std::size_t i = 0; i < a0.size(); ++i) {
        a0[i] = static_cast<float>(i % 7) * 0.125f;
        a1[i] = -static_cast<float>(i % 5) * 0.25f;
    }
    // Chunks of 300 make four parts of each trace, the last of 100 values.
    folder_.write("rec/two.sr", testing::sigrokSessionOf("1 kHz", {"A0", "A1"}, {a0, a1}, 300));
    // An 8-bit PCM WAV at 1 kHz: 0x80 + 64 is +0.5 of full scale.
    folder_.write("rec/half.wav", testing::wavOf(1, 8, 1, 1000, std::string(10, '\xC0')));
    // B plays 0.5 of full scale times 4, minus 1: a constant 1 V.
    useScenario(R"({"version": 2, "models": {"ZT9B": {"clock": 2, "channels": {
        "A": {"capture": "rec/two.sr", "channel": "A1"},
        "B": {"capture": "rec/half.wav", "scale": 4, "offset": -1}}}}})");
    // 500000 ms, which is the 500 s that the fill calls below count from.
    tick.set(500000);
    const int16_t handle = open(kZT9B);
    SignalGenerator& a = *unit(handle).signalSource(0);
    SignalGenerator& b = *unit(handle).signalSource(1);
    ASSERT_TRUE(a.replayingTimed());
    ASSERT_TRUE(EmulonSetChannel(handle, 0, 1, 1, EMULON_RANGE_5V));
    ASSERT_TRUE(EmulonSetChannel(handle, 1, 1, 1, EMULON_RANGE_5V));
    std::vector<float> volts(20);
    // The unit's clock runs twice as fast: its time 0 is the open's tick.
    a.fill(500.0 + 0.010, 1000.0f, 20, volts.data());
    // The fill starts 10 ms after the open, and at 1 kHz that is sample 10: a1[10] is 0, a1[11] is
    // -0.25.
    for (std::size_t i = 0; i < volts.size(); ++i) EXPECT_EQ(volts[i], a1[10 + i]) << i;
    b.fill(500.0 + 0.003, 1000.0f, 3, volts.data());
    // Only the first three values were overwritten; the rest of the buffer still holds trace A.
    EXPECT_EQ(std::vector<float>(volts.begin(), volts.begin() + 3), std::vector<float>(3, 1.0f));
    // A siggen call replaces the recording, unless the channel is locked.
    EXPECT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 1.0f, 0.0f, 0), 1);
    // Only A lost its recording. B still plays its 1 V, which the streaming below reads.
    EXPECT_FALSE(a.replayingTimed());

    // Streamed through the exports: one sample per unit millisecond, on the
    // unit's clock (2 ms of it per real one).
    ASSERT_EQ(EmulonRunStreaming(handle, 1, 0, 0), 1);
    // 5 real ms are 10 ms on the unit's clock, hence 10 samples.
    tick.advance(5);
    // Larger than the 10 samples expected, so the buffer is not what limits the count.
    std::vector<int16_t> counts(100);
    const int32_t n = EmulonGetValues(handle, nullptr, counts.data(), nullptr, nullptr, nullptr, 100);
    ASSERT_EQ(n, 10);
    // 1 V on a 5 V range: a fifth of full scale, on the 8-bit converter's steps.
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(counts[i], 6400 & ~0xFF) << i;
}

TEST_F(CaptureOpenTest, ALockedCaptureKeepsPlayingAndWithoutAScenarioNothingChanges) {
    folder_.write("two.sr", testing::sigrokSessionOf("1 kHz", {"A0"}, {{0.0f, 1.0f}}));
    useScenario(R"({"version": 2, "models": {"*": {"channels": {"A": {"capture": "two.sr", "locked": true}}}}})");
    const int16_t handle = open(kZT9B);
    // Reports success although the lock leaves the recording playing.
    EXPECT_EQ(EmulonSetSiggen(handle, 1, 0, 1000.0f, 1.0f, 0.0f, 0), 1);
    EXPECT_TRUE(unit(handle).signalSource(0)->replayingTimed());
    // Only later opens see this. The first unit stays open, and the second starts with no signal
    // at all.
    scenario_.set(std::nullopt);
    const int16_t plain = open(kZT9B);
    EXPECT_FALSE(unit(plain).signalSource(0)->replayingTimed());
    EXPECT_FALSE(unit(plain).signalSource(0)->on());
}

}  // namespace
}  // namespace emulon
