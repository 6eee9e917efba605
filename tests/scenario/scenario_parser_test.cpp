// The scenario parser against documents good and bad, with recordings served
// from memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "trace/excerpt.h"
#include "scenario/json_document.h"
#include "scenario/scenario.h"
#include "signal/waveform.h"

namespace emulon::scenario {
namespace {

// Recordings by name; a name it lacks cannot be read.
RecordingReader recordings(std::map<std::string, std::string> files) {
    // The map is captured by value, so the reader stays usable after the argument of recordings is
    // gone.
    return [files](const std::string& name) {
        const auto found = files.find(name);
        // The parser puts the key path in front of this text, so a refused document reads
        // channels.A.file: "missing.txt" does not exist.
        if (found == files.end()) return Outcome<RecordingContents>(Failure{"\"" + name + "\" does not exist"});
        return Outcome<RecordingContents>(RecordingContents{found->second, nullptr});
    };
}

// With no files given, any document that names a recording is refused, so a test that needs one
// has to pass its text here.
Outcome<Scenario> parse(const std::string& document, std::map<std::string, std::string> files = {}) {
    return parseScenario(document, recordings(std::move(files)));
}

// Finds a signal by its input number, so the tests do not rely on the order in which the parser
// stores the inputs. The reference points into the entry and lives as long as the scenario does.
// An input that is not there throws, which fails the test at once.
const InputSignal& inputOf(const ModelEntry& entry, int32_t input) {
    for (const InputSignal& signal : entry.inputs) {
        if (signal.input == input) return signal;
    }
    throw std::out_of_range("no such input in the entry");
}

// The document uses each key of version 1 at least once: a seed, generated waves, a recording, a
// locked input, an unplugged model and the any-model entry. The recording's text comes from the
// map, so no file is read.
TEST(ScenarioParser, ReadsEveryKeyOfTheDocumentedExample) {
    const Outcome<Scenario> result = parse(R"({
      "version": 1,
      "seed": 1234,
      "models": {
        "ZT9B": {
          "channels": {
            "A": {"wave": "sine", "frequency": 1000, "amplitude": 1.5, "offset": 0.2},
            "B": {"wave": "stored2", "frequency": 50},
            "EXT": {"file": "pulse.csv", "frequency": 2000, "locked": true}
          }
        },
        "ZT3A": {"unplugged": true},
        "*": {"channels": {"A": {"wave": "ramp-down", "frequency": 10000, "amplitude": 0.5}}}
      }
    })",
                                     {{"pulse.csv", "# a pulse\n0\n1.5\n\n-0.25\n"}});
    ASSERT_TRUE(result) << result.reason();
    const Scenario& scenario = *result;
    EXPECT_EQ(scenario.seed, 1234u);

    // The entry and the signals taken from it are references into result, which therefore must not
    // be a temporary.
    const ModelEntry& zt9b = *scenario.entryFor("ZT9B");
    EXPECT_FALSE(zt9b.unplugged);
    ASSERT_EQ(zt9b.inputs.size(), 3u);
    const InputSignal& a = inputOf(zt9b, 0);
    EXPECT_EQ(a.waveType, WaveSine);
    EXPECT_EQ(a.frequency, 1000.0f);
    EXPECT_EQ(a.amplitude, 1.5f);
    EXPECT_EQ(a.offset, 0.2f);
    EXPECT_FALSE(a.locked);
    // A null recording marks a generated wave; an input that names a file has one set.
    EXPECT_EQ(a.recording, nullptr);
    // Unnamed values take the defaults of a new source.
    const InputSignal& b = inputOf(zt9b, 1);
    EXPECT_EQ(b.waveType, WaveStored2);
    EXPECT_EQ(b.amplitude, 1.0f);
    EXPECT_EQ(b.offset, 0.0f);
    // The external input is found under its own constant, not under the number that follows the
    // model's last channel.
    const InputSignal& ext = inputOf(zt9b, kExternalInput);
    EXPECT_TRUE(ext.locked);
    ASSERT_NE(ext.recording, nullptr);
    // The comment and the blank line in pulse.csv yield no values, so five lines give three
    // samples.
    EXPECT_EQ(*ext.recording, (std::vector<float>{0.0f, 1.5f, -0.25f}));

    EXPECT_TRUE(scenario.entryFor("ZT3A")->unplugged);
    // A model without an entry of its own takes the one for any model.
    const ModelEntry* other = scenario.entryFor("ZT1A");
    // Stops here if the fallback is missing, as the next line dereferences the pointer.
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(inputOf(*other, 0).waveType, WaveRampDown);
}

// Both other top-level keys are optional. Without a seed the optional stays empty, which differs
// from a seed of 0, and entryFor gives null when there is neither an entry for the model nor one
// for any model. Callers have to check for that null.
TEST(ScenarioParser, AVersionAloneIsAScenarioWithoutEntries) {
    const Outcome<Scenario> result = parse(R"({"version": 1})");
    ASSERT_TRUE(result) << result.reason();
    EXPECT_FALSE(result->seed);
    EXPECT_EQ(result->entryFor("ZT9B"), nullptr);
}

// The limits belong to the allowed range: a frequency of 0 and of 1e11 Hz, an offset of -100 and
// of 100 V, and an amplitude of 100 V. The amplitude has no smallest allowed value to name, since
// 0 itself is refused, so a tiny one stands in: 1e-30 is still above 0 in single precision, while
// the 1e-46 in the refusals rounds to 0.
TEST(ScenarioParser, AcceptsTheBoundsOfTheSignalItself) {
    const Outcome<Scenario> result = parse(R"({"version": 1, "seed": 18446744073709551615, "models": {
        "ZT1A": {"channels": {
        "A": {"frequency": 1e11, "amplitude": 100, "offset": -100}}}, "ZT1B": {"channels": {
        "A": {"frequency": 0, "amplitude": 1e-30, "offset": 100}}}}})");
    ASSERT_TRUE(result) << result.reason();
    // The seed must be read as an integer. A double cannot hold 2^64 - 1 and would round it to
    // 2^64.
    EXPECT_EQ(result->seed, UINT64_MAX);
}

// Plain pointers are enough, as each row here is a pair of literals. The struct of the same name
// in the fault tests is a separate type, since both are in unnamed namespaces.
struct Refused {
    const char* document;
    const char* reason;  // a part of the error
};

// Has no members; it exists so that the rows of kRefusals run as a suite of their own.
class ScenarioRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(ScenarioRefusal, NamesWhatIsWrongAndGivesNoScenario) {
    // Two recordings are served to every row. bad.txt fails on its second line, which the row that
    // names it expects in the error, and good.txt is valid, so a row that names it must be refused
    // for another cause. missing.txt is left out on purpose.
    const Outcome<Scenario> result = parse(GetParam().document, {{"bad.txt", "0.5\nvolts\n"}, {"good.txt", "1\n"}});
    EXPECT_FALSE(result);
    // A row gives just a part of the message. The whole reason is printed on a mismatch, which
    // shows what the parser said instead.
    EXPECT_NE(result.reason().find(GetParam().reason), std::string::npos) << result.reason();
}

// clang-format off
const Refused kRefusals[] = {
    {"", "line 1, column 1"},
    {"{\"version\": 1,\n  \"models\": {\n    \"ZT9B\" {}}}", "line 3, column 12"},
    {"[1]", "the scenario: must be an object, not array"},
    {"{}", "has no \"version\""},
    {R"({"version": 3})", "version: 3 is not a known version (allowed: 1 to 2)"},
    {R"({"version": 0})", "version: 0 is not a known version"},
    {R"({"version": "1"})", "is not a known version"},
    {R"({"version": 1, "sead": 1})", "unknown key \"sead\" (allowed: version, seed, models)"},
    {R"({"version": 1, "seed": -1})", "seed: -1 is not a whole number"},
    {R"({"version": 1, "seed": 1.5})", "seed: 1.5 is not a whole number"},
    {R"({"version": 1, "models": []})", "models: must be an object, not array"},
    {R"({"version": 1, "models": {"ZT99": {}}})", "unknown model \"ZT99\" (allowed: ZT9B, ZT9A"},
    {R"({"version": 1, "models": {"zt9b": {}}})", "unknown model \"zt9b\": model names are written exactly as \"ZT9B\""},
    {R"({"version": 1, "models": {"ZT9B": {"plugged": false}}})", "models.ZT9B: unknown key \"plugged\""},
    {R"({"version": 1, "models": {"ZT9B": {"unplugged": 1}}})", "models.ZT9B.unplugged: must be true or false"},
    {R"({"version": 1, "models": {"ZT9B": {"channels": {"E": {}}}}})", "unknown channel \"E\" (allowed: A, B, C, D, EXT)"},
    {R"({"version": 1, "models": {"ZT9B": {"channels": {"C": {}}}}})", "models.ZT9B.channels.C: ZT9B has 2 channels"},
    {R"({"version": 1, "models": {"ZT1A": {"channels": {"B": {}}}}})", "ZT1A has 1 channel"},
    {R"({"version": 1, "models": {"ZT7QA": {"channels": {"EXT": {}}}}})", "ZT7QA has no external trigger input"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"colour": 1}}}}})", "models.*.channels.A: unknown key \"colour\""},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"wave": "sawtooth"}}}}})", "unknown wave \"sawtooth\" (allowed: sine, square"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"wave": 5}}}}})", "channels.A.wave: must be a text, not number"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"frequency": -1}}}}})", "frequency -1 Hz is outside 0..1e+11 Hz"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"frequency": 2e11}}}}})", "frequency 2e+11 Hz is outside"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"frequency": 1e300}}}}})", "frequency: 1e+300 is beyond single precision"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"frequency": "fast"}}}}})", "frequency: must be a number, not string"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"amplitude": 0}}}}})", "amplitude 0 V is outside"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"amplitude": 100.01}}}}})", "amplitude 100.01"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"offset": -100.5}}}}})", "offset -100.5 V is outside -100..100 V"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"locked": "yes"}}}}})", "channels.A.locked: must be true or false"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"wave": "sine", "file": "good.txt"}}}}})", "names both a wave and a file"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"file": "missing.txt"}}}}})", "channels.A.file: \"missing.txt\" does not exist"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"file": "bad.txt"}}}}})", "\"bad.txt\", line 2: \"volts\" is not a number"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"file": "good.txt", "amplitude": -1}}}}})", "amplitude -1 V"},
    // The system would end the name at the NUL and open good.txt.
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"file": "good.txt\u0000junk"}}}}})", "channels.A.file: \"good.txt\u0000junk\" holds a NUL character"},
    // The JSON library keeps the last of a key given twice.
    {R"({"version": 2, "version": 1})", "the scenario: duplicate key \"version\""},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"wave": "bogus"}, "A": {"wave": "sine"}}}}})", "models.*.channels: duplicate key \"A\""},
    {R"({"version": 1, "seed": [{"a": 1, "b": [0, {"a": 1, "a": 2}]}]})", "seed[0].b[1]: duplicate key \"a\""},
    {R"({"version": 1, "seed": -0})", "seed: -0 is not a whole number from 0 to 18446744073709551615 (it has a minus sign)"},
    {"{\"version\": 1,\n \"models\": {\"*\": {\"channels\": {\"A\": {\"frequency\": 1e400}}}}}", "not JSON: line 2, column 51: the number \"1e400\" is too large to be read"},
    {R"({"version": 1, "models": {"*": {"channels": {"A": {"amplitude": 1e-46}}}}})", "channels.A.amplitude: 1e-46 rounds to 0 in single precision, and amplitude 0 V is outside"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Documents, ScenarioRefusal, ::testing::ValuesIn(kRefusals));

// The JSON library stops at a NUL byte as at the end of its input.
TEST(ScenarioParser, RefusesANulByteAndWhatFollowsIt) {
    // The second tail needs its explicit length of 5, because a string built from the bare literal
    // would end at the leading NUL and come out empty. The 4096 NULs check that a long run is
    // refused like a single one.
    for (const std::string& tail : {std::string(1, '\0'), std::string("\0junk", 5), std::string(4096, '\0')}) {
        const Outcome<Scenario> result = parse(R"({"version": 1})" + tail);
        EXPECT_FALSE(result);
        // {"version": 1} is 14 characters long, so the NUL is at column 15 whichever tail follows.
        EXPECT_NE(result.reason().find("line 1, column 15: a NUL byte"), std::string::npos) << result.reason();
    }
}

// A depth of 3 gives [[[]]]: as many opening brackets as closing ones, so the text is valid JSON
// at any depth.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Deeply nested values once overflowed the stack while their refusal was
// written, so the deepest runs in a child process: a crash fails the test.
TEST(ScenarioParserDeathTest, RefusesNestingBeyondItsLimitAnywhereWithoutRecursion) {
    // In this style the child process starts the test program afresh and runs this test up to
    // EXPECT_EXIT, so the checks before it run in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string prefix = R"({"version": 1, "seed": )";
    // The document's own object is one level, so kMaxNestingDepth - 1 lists inside it reach the
    // limit exactly. Such a document passes the depth check and is refused for its seed, with the
    // value quoted.
    const Outcome<Scenario> deepest = parse(prefix + nested(kMaxNestingDepth - 1) + "}");
    EXPECT_NE(deepest.reason().find("seed: [[[[[["), std::string::npos) << deepest.reason();
    EXPECT_NE(deepest.reason().find("is not a whole number"), std::string::npos) << deepest.reason();
    // One more list goes beyond the limit. The seed is again the place at fault, but the reason
    // now follows the path into the list.
    EXPECT_NE(parse(prefix + nested(kMaxNestingDepth) + "}").reason().find("seed[0]"), std::string::npos);
    // A failed expectation inside the child would not count in the parent, so the child reports
    // through its exit code: 1 at the first wrong result, with the reason on stderr, and 0 once
    // the three documents have been refused. A stack overflow ends the child in some other way and
    // fails the test too.
    EXPECT_EXIT(
        {
            for (const std::string& document :
                 {R"({"version": )" + nested(100000) + "}", prefix + nested(100000) + "}",
                  R"({"version": 1, "models": )" + nested(100000) + "}"}) {
                const Outcome<Scenario> result = parse(document);
                // Three things have to hold: no scenario, a reason that names the depth, and a
                // reason that stays short although the value is 200000 characters long.
                if (result || result.reason().find("nests deeper than 64 levels") == std::string::npos ||
                    result.reason().size() > 2 * kLongestQuote) {
                    std::fprintf(stderr, "%s\n", result.reason().c_str());
                    std::exit(1);
                }
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// What a refusal quotes of a value is short, however large the value.
TEST(ScenarioParser, QuotesAtMostAShortExcerptOfAnOffendingValue) {
    const std::string huge(1000000, 'x');
    std::string manyValues;
    // Gives 100000 elements, each followed by a comma. The document below adds an object as the
    // last one, so the list is valid JSON and long by its count of values, not by any single
    // value.
    for (int i = 0; i < 100000; ++i) manyValues += "1,";
    // The oversized part sits in a different place each time: a string value, a string that is
    // never closed, a key, a long list, a number of a million digits, a model name and a wave
    // name. Each place has its own message, and each message has to cut its quote.
    for (const std::string& document :
         {R"({"version": ")" + huge + R"("})", R"({"version": ")" + huge, R"({"version": 1, ")" + huge + R"(": 1})",
          R"({"version": [)" + manyValues + R"({"a": "b"}]})", R"({"version": 1, "seed": )" + std::string(1000000, '9') + "}",
          R"({"version": 1, "models": {")" + huge + R"(": {}}})",
          R"({"version": 1, "models": {"*": {"channels": {"A": {"wave": ")" + huge + R"("}}}}})"}) {
        const Outcome<Scenario> result = parse(document);
        EXPECT_FALSE(result);
        // The reason is cut to 300 characters for the report, so that a failure does not print a
        // megabyte.
        EXPECT_LT(result.reason().size(), 300u) << result.reason().substr(0, 300);
        // The dots show that the text was shortened, so a reader does not take the excerpt for the
        // whole value.
        EXPECT_NE(result.reason().find("..."), std::string::npos) << result.reason().substr(0, 300);
    }
}

TEST(ScenarioParser, RefusesADocumentLargerThanTheLimit) {
    std::string document = R"({"version": 1})";
    // Spaces after the closing brace are valid JSON, so nothing but the size, one byte over the
    // limit, can be the cause of the refusal.
    document.resize(kMaxScenarioBytes + 1, ' ');
    const Outcome<Scenario> result = parse(document);
    EXPECT_FALSE(result);
    EXPECT_NE(result.reason().find("larger than"), std::string::npos) << result.reason();
}

TEST(ScenarioParser, AReaderThatThrowsFailsTheParseWithoutThrowing) {
    // The return type has to be written out: the body never returns, so the lambda would otherwise
    // be deduced to return void and would not fit a RecordingReader.
    const RecordingReader throwing = [](const std::string&) -> Outcome<RecordingContents> {
        throw std::runtime_error("disk gone");
    };
    // Calls parseScenario directly, as the parse helper supplies a reader of its own. The
    // exception must end inside the parser; if it came through, it would fail the test here.
    const Outcome<Scenario> result =
        parseScenario(R"({"version": 1, "models": {"*": {"channels": {"A": {"file": "x"}}}}})", throwing);
    EXPECT_FALSE(result);
    // The exception's own text is carried into the reason, so the cause is not lost.
    EXPECT_NE(result.reason().find("disk gone"), std::string::npos) << result.reason();
}

}  // namespace
}  // namespace emulon::scenario
