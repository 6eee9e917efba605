// Version 2 of the scenario: a unit's clock and its faults, good and bad.
#include <gtest/gtest.h>

#include <string>

#include "scenario/scenario.h"

namespace emulon::scenario {
namespace {

// The reader given to parseScenario answers each name with a failure, so the documents in these
// tests have no recording to draw on and the outcome rests on their text alone.
Outcome<Scenario> parse(const std::string& document) {
    return parseScenario(
        document, [](const std::string& name) { return Outcome<RecordingContents>(Failure{name + " is not served"}); });
}

// A version-2 document whose ZT9B entry has the given faults.
std::string withFaults(const std::string& faults) {
    // The argument lands between the list's brackets, so it may hold one fault or several
    // separated by commas, and the first becomes faults[0]. The refusal of "crash" relies on this:
    // it passes two objects and expects the path faults[1]. The text is not checked here, which
    // lets a case pass a bare 7 as a fault.
    return R"({"version": 2, "models": {"ZT9B": {"faults": [)" + faults + "]}}}";
}

// The one mixed list of the document is sorted into a list for each kind, in document order. An
// index below therefore counts within its kind: the first "fail" is the third fault of the
// document, yet it is read as fails[0].
TEST(FaultParser, ReadsEveryKindOfTheDocumentedExample) {
    const Outcome<Scenario> result = parse(R"({"version": 2, "seed": 7, "models": {"ZT9B": {
        "channels": {"A": {"wave": "sine", "frequency": 1000}},
        "clock": 100,
        "faults": [
          {"unplug": {"after_ms": 1500}},
          {"unplug": {"after_captures": 3}},
          {"fail": {"function": "EmulonRunBlock", "calls": [5, 2]}},
          {"fail": {"function": "EmulonGetValues", "probability": 0.1}},
          {"delay": {"function": "EmulonOpenUnit", "ms": 800}},
          {"ready": {"late_ms": 300}},
          {"ready": {"never": true}},
          {"drop": {"every_ms": 1000, "for_ms": 50}}]}}})");
    // An assertion rather than an expectation, as the lines below dereference the result, which
    // holds no scenario after a refusal.
    ASSERT_TRUE(result) << result.reason();
    const ModelEntry& entry = *result->entryFor("ZT9B");
    EXPECT_EQ(entry.clockRate, 100.0);
    EXPECT_EQ(entry.inputs.size(), 1u);
    const FaultPlan& plan = entry.faults;
    ASSERT_EQ(plan.unplugs.size(), 2u);
    EXPECT_EQ(plan.unplugs[0].afterMs, 1500.0);
    // An unplug sets one of its two conditions and leaves the other empty, so an empty
    // afterCaptures means that captures play no part, not that their count is zero.
    EXPECT_FALSE(plan.unplugs[0].afterCaptures);
    EXPECT_EQ(plan.unplugs[1].afterCaptures, 3u);
    ASSERT_EQ(plan.fails.size(), 2u);
    EXPECT_EQ(plan.fails[0].function, ExportedFunction::EmulonRunBlock);
    // The document lists the calls as [5, 2] and the plan holds them in ascending order. Code that
    // reads the plan sees the sorted order, not the written one.
    EXPECT_EQ(plan.fails[0].calls, (std::vector<uint64_t>{2, 5}));
    EXPECT_EQ(plan.fails[1].probability, 0.1);
    EXPECT_EQ(plan.delayOf(ExportedFunction::EmulonOpenUnit), 800.0);
    // A function without a delay yields 0, so a caller needs no separate test for whether one was
    // given.
    EXPECT_EQ(plan.delayOf(ExportedFunction::EmulonReady), 0.0);
    ASSERT_EQ(plan.readies.size(), 2u);
    EXPECT_EQ(plan.readies[0].lateMs, 300.0);
    // There is no flag for "never": a ready fault whose lateMs is empty stands for it. Treating
    // the empty value as 0 ms would turn a unit that never gets ready into one that is ready on
    // time.
    EXPECT_FALSE(plan.readies[1].lateMs);
    ASSERT_EQ(plan.drops.size(), 1u);
    // Drops are kept in whole microseconds, so 1000 ms becomes 1000000. The comparison of the two
    // lengths uses the same unit: 0.0004 ms and 0.0002 ms both come to 0 microseconds, and that
    // pair is refused although the second number is the smaller.
    EXPECT_EQ(plan.drops[0].everyUs, 1000000);
    EXPECT_EQ(plan.drops[0].forUs, 50000);
}

// Both versions must give the same defaults: a clock rate of 1 and an empty plan. The model is
// found through the "*" entry, as the document has none of its own for ZT9B.
TEST(FaultParser, AnEntryWithoutVersion2KeysKeepsRealTimeAndNoFaults) {
    for (const char* version : {"1", "2"}) {
        // The version is spliced in without quotes, so the parser meets the number 1 or 2 and not
        // a string.
        const Outcome<Scenario> result = parse(std::string(R"({"version": )") + version + R"(, "models": {"*": {}}})");
        ASSERT_TRUE(result) << result.reason();
        EXPECT_EQ(result->entryFor("ZT9B")->clockRate, 1.0);
        EXPECT_TRUE(result->entryFor("ZT9B")->faults.empty());
    }
}

// The ranges include both ends: 0.01 and 1000 for the clock, 0 and 1 for a probability, 0 and
// 60000 ms for a delay. The refused cases further down sit just outside some of them, such as
// 0.009, 1001 and 60001, so a change to a limit has to be made in both places.
TEST(FaultParser, AcceptsTheBoundsOfEachValue) {
    const Outcome<Scenario> result = parse(R"({"version": 2, "models": {"ZT9B": {"clock": 0.01}, "*": {"clock": 1000,
        "faults": [{"fail": {"function": "EmulonCloseUnit", "probability": 0}},
                   {"fail": {"function": "EmulonStop", "probability": 1}},
                   {"delay": {"function": "EmulonGetEmulatedDevices", "ms": 60000}},
                   {"delay": {"function": "EmulonReady", "ms": 0}},
                   {"drop": {"every_ms": 0.5, "for_ms": 0}}]}}})");
    ASSERT_TRUE(result) << result.reason();
    // The model's own entry wins over "*", whose clock is 1000 in this document.
    EXPECT_EQ(result->entryFor("ZT9B")->clockRate, 0.01);
}

struct Refused {
    // An owning string, because withFaults builds many of the documents at run time; a plain
    // pointer into its temporary result would dangle.
    std::string document;
    const char* reason;  // a part of the error, with its key path
};

// Holds no state of its own; it only ties the table of refused documents to the test body, which
// runs once for each row.
class FaultRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(FaultRefusal, NamesTheKeyPathAndGivesNoScenario) {
    const Outcome<Scenario> result = parse(GetParam().document);
    EXPECT_FALSE(result);
    // The reason only has to contain the row's text, so a row may give the full path from "models"
    // or just its tail. List positions in a path count from 0: for the calls [1, 0] the refused
    // number is at calls[1]. The whole reason is printed on failure, since the row shows only the
    // part that was sought.
    EXPECT_NE(result.reason().find(GetParam().reason), std::string::npos) << result.reason();
}

// clang-format off
const Refused kRefusals[] = {
    // Version 1 keeps its exact meaning.
    {R"({"version": 1, "models": {"ZT9B": {"clock": 2}}})", "models.ZT9B: unknown key \"clock\" (allowed: channels, unplugged)"},
    {R"({"version": 1, "models": {"*": {"faults": []}}})", "models.*: unknown key \"faults\""},
    {R"({"version": 2, "models": {"ZT9B": {"clok": 2}}})", "unknown key \"clok\" (allowed: channels, unplugged, clock, faults)"},
    {R"({"version": 2, "models": {"ZT9B": {"clock": 0.009}}})", "models.ZT9B.clock: 0.009 is outside 0.01..1000"},
    {R"({"version": 2, "models": {"ZT9B": {"clock": 1001}}})", "models.ZT9B.clock: 1001 is outside"},
    {R"({"version": 2, "models": {"ZT9B": {"clock": "fast"}}})", "models.ZT9B.clock: must be a number, not string"},
    {R"({"version": 2, "models": {"ZT9B": {"faults": {}}}})", "models.ZT9B.faults: must be a list, not object"},
    {withFaults("7"), "models.ZT9B.faults[0]: must be an object, not number"},
    {withFaults("{}"), "faults[0]: must name exactly one kind of fault (unplug, fail, delay, ready, drop), not 0"},
    {withFaults(R"({"unplug": {"after_ms": 1}, "ready": {"never": true}})"), "faults[0]: must name exactly one kind"},
    {withFaults(R"({"unplug": {"after_ms": 1}}, {"crash": {}})"), "models.ZT9B.faults[1]: unknown key \"crash\""},
    {withFaults(R"({"unplug": 5})"), "faults[0].unplug: must be an object, not number"},
    {withFaults(R"({"unplug": {}})"), "faults[0].unplug: takes exactly one of \"after_ms\" and \"after_captures\""},
    {withFaults(R"({"unplug": {"after_ms": 1, "after_captures": 1}})"), "faults[0].unplug: takes exactly one of"},
    {withFaults(R"({"unplug": {"after_ms": -1}})"), "faults[0].unplug.after_ms: -1 is outside"},
    {withFaults(R"({"unplug": {"after_captures": 0}})"), "faults[0].unplug.after_captures: 0 is not a whole number from 1"},
    {withFaults(R"({"unplug": {"after_captures": 1.5}})"), "unplug.after_captures: 1.5 is not a whole number"},
    {withFaults(R"({"unplug": {"when": 1}})"), "faults[0].unplug: unknown key \"when\""},
    {withFaults(R"({"fail": {"calls": [1]}})"), "faults[0].fail: has no \"function\""},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock"}})"), "faults[0].fail: takes exactly one of \"calls\" and \"probability\""},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "calls": [1], "probability": 1}})"), "fail: takes exactly one of"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "calls": []}})"), "faults[0].fail.calls: is empty"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "calls": 2}})"), "faults[0].fail.calls: must be a list"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "calls": [1, 0]}})"), "faults[0].fail.calls[1]: 0 is not a whole number from 1"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "calls": [-3]}})"), "fail.calls[0]: -3 is not a whole number"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "calls": ["2"]}})"), "fail.calls[0]: \"2\" is not a whole number"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "probability": 1.5}})"), "faults[0].fail.probability: 1.5 is outside 0..1"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlock", "probability": -0.1}})"), "fail.probability: -0.1 is outside"},
    {withFaults(R"({"fail": {"function": "EmulonRunBlok", "calls": [1]}})"), "faults[0].fail.function: \"EmulonRunBlok\" is not an exported function"},
    {withFaults(R"({"fail": {"function": "EmulonOpenUnit", "calls": [1]}})"), "fail.function: \"EmulonOpenUnit\" takes no unit handle"},
    {withFaults(R"({"fail": {"function": "EmulonGetEmulatedDevices", "calls": [1]}})"), "\"EmulonGetEmulatedDevices\" takes no unit handle"},
    {withFaults(R"({"fail": {"function": 3, "calls": [1]}})"), "fail.function: must be a text, not number"},
    {withFaults(R"({"delay": {"function": "EmulonReady"}})"), "faults[0].delay: has no \"ms\""},
    {withFaults(R"({"delay": {"ms": 5}})"), "faults[0].delay: has no \"function\""},
    {withFaults(R"({"delay": {"function": "emulonReady", "ms": 5}})"), "delay.function: \"emulonReady\" is not an exported function"},
    {withFaults(R"({"delay": {"function": "EmulonReady", "ms": -1}})"), "faults[0].delay.ms: -1 is outside 0..60000 ms"},
    {withFaults(R"({"delay": {"function": "EmulonReady", "ms": 60001}})"), "faults[0].delay.ms: 60001 is outside"},
    {withFaults(R"({"delay": {"function": "EmulonReady", "ms": "5"}})"), "faults[0].delay.ms: must be a number, not string"},
    {withFaults(R"({"ready": {}})"), "faults[0].ready: takes exactly one of \"late_ms\" and \"never\""},
    {withFaults(R"({"ready": {"late_ms": 1, "never": true}})"), "faults[0].ready: takes exactly one of"},
    {withFaults(R"({"ready": {"never": false}})"), "faults[0].ready.never: must be true, not false"},
    {withFaults(R"({"ready": {"late_ms": 70000}})"), "faults[0].ready.late_ms: 70000 is outside"},
    {withFaults(R"({"ready": {"late_ms": null}})"), "faults[0].ready.late_ms: must be a number, not null"},
    {withFaults(R"({"drop": {"every_ms": 100}})"), "faults[0].drop: has no \"for_ms\""},
    {withFaults(R"({"drop": {"every_ms": 100, "for_ms": 100}})"), "faults[0].drop.for_ms: 100 is not below every_ms 100"},
    {withFaults(R"({"drop": {"every_ms": 0.0004, "for_ms": 0.0002}})"),
     "faults[0].drop.for_ms: 0.0002 is not below every_ms 0.0004 in whole microseconds"},
    {withFaults(R"({"drop": {"every_ms": 100, "for_ms": -5}})"), "faults[0].drop.for_ms: -5 is outside"},
    {withFaults(R"({"drop": {"every_ms": 60001, "for_ms": 5}})"), "faults[0].drop.every_ms: 60001 is outside"},
    {withFaults(R"({"drop": {"every_ms": 100, "for_ms": 5, "at": 1}})"), "faults[0].drop: unknown key \"at\""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Documents, FaultRefusal, ::testing::ValuesIn(kRefusals));

}  // namespace
}  // namespace emulon::scenario
