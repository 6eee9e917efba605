// The explorer's parts that decide outcomes and write reports, without a run:
// what a trace says about units and faults, what a plan holds, and what text
// its reports may carry.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bounded_text.h"
#include "exploration.h"
#include "fault_plan.h"
#include "markup_text.h"
#include "trace_summary.h"

namespace emulon::explore {
namespace {

// Builds one trace line for a call on a handle. The extra text is spliced in unescaped just before
// the closing brace, so it must start with its own comma to keep the line valid JSON.
std::string line(const std::string& function, int handle, long long result, const std::string& extra = "") {
    return R"({"tick":10,"thread":1,"function":")" + function + R"(","arguments":{"handle":)" + std::to_string(handle) +
           R"(},"result":)" + std::to_string(result) + extra + "}";
}

// An open takes no handle among its arguments; the new handle is its result. That is why open(0)
// stands for a refused open.
std::string open(int handle) {
    return R"({"tick":10,"thread":1,"function":"EmulonOpenUnit","arguments":{"deviceIndex":0},"result":)" +
           std::to_string(handle) + "}";
}

TEST(TraceSummary, CountsUnitsLeftOpenByTheirOpensAndClosesUnderOneHandle) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int leftOpen;
    };
    // Both closes below return 0, so only the reason tells them apart: one that starts with
    // "injected fault" still counts as a close, any other leaves the unit open.
    const std::string refusedByFault = R"(,"reason":"injected fault: call 1 of EmulonCloseUnit fails")";
    const std::string refused = R"(,"reason":"handle 1 names no open unit")";
    const Case cases[] = {
        {"opened and closed", {open(1), line("EmulonCloseUnit", 1, 1)}, 0},
        {"never closed", {open(1), line("EmulonSetChannel", 1, 1)}, 1},
        // Two processes sharing the trace both open handle 1; one closes it.
        {"two opens of one handle, one close", {open(1), open(1), line("EmulonCloseUnit", 1, 1)}, 1},
        {"a close the fault refused still counts", {open(1), line("EmulonCloseUnit", 1, 0, refusedByFault)}, 0},
        {"a close refused for another reason does not", {open(1), line("EmulonCloseUnit", 1, 0, refused)}, 1},
        {"a close of a handle never opened closes nothing", {open(2), line("EmulonCloseUnit", 1, 1)}, 1},
        {"a refused open opens nothing", {open(0)}, 0},
    };
    for (const Case& c : cases) {
        TraceSummary summary;
        for (const std::string& text : c.lines) summary.addLine(text);
        EXPECT_EQ(summary.unitsLeftOpen(), c.leftOpen) << c.name;
    }
}

// Of the eight lines, two are no trace calls and count nowhere, which leaves six. An ordinary
// refusal does not start the count after the fault; the injected one does, and is not itself part
// of it, so only the three calls that follow give 3.
TEST(TraceSummary, CountsCallsFromTheFirstInjectedFaultOrDelayAndSkipsForeignLines) {
    TraceSummary summary;
    summary.addLine(open(1));
    summary.addLine("not json");
    summary.addLine(R"({"no":"function"})");
    summary.addLine(line("EmulonReady", 1, 0, R"(,"reason":"the capture is not complete yet")"));
    EXPECT_FALSE(summary.faultSeen());
    summary.addLine(line("EmulonReady", 1, 0, R"(,"reason":"injected fault: the capture never completes")"));
    for (int i = 0; i < 3; ++i) summary.addLine(line("EmulonReady", 1, 0));
    EXPECT_TRUE(summary.faultSeen());
    EXPECT_EQ(summary.callsAfterFault(), 3);
    EXPECT_EQ(summary.totalCalls(), 6);

    // A delay marks the fault even though the delayed call succeeded. The count starts after that
    // call, so only the stop is in it.
    TraceSummary delayed;
    delayed.addLine(R"({"tick":1,"function":"EmulonOpenUnit","arguments":{"deviceIndex":0},"result":1,"delayed_ms":5})");
    delayed.addLine(line("EmulonStop", 1, 1));
    EXPECT_EQ(delayed.callsAfterFault(), 1);
}

// Handle 1 is opened twice and stands for two units in turn. The first makes three runs and the
// second one, so the expected maximum is 3 and not the sum of 4. Each wait is the tick of the
// ready answer less that of the run before it: 130 - 100 = 30.
TEST(TraceSummary, GivesEachModelTheMostCallsOfAnyOneUnitAndItsCapturesAndWaits) {
    TraceSummary summary;
    summary.addLine(open(1));
    for (int i = 0; i < 3; ++i) {
        summary.addLine(R"({"tick":100,"function":"EmulonRunBlock","arguments":{"handle":1},"result":1})");
        summary.addLine(R"({"tick":130,"function":"EmulonReady","arguments":{"handle":1},"result":1})");
    }
    summary.addLine(line("EmulonCloseUnit", 1, 1));
    summary.addLine(open(1));
    summary.addLine(R"({"tick":100,"function":"EmulonRunBlock","arguments":{"handle":1},"result":0})");
    summary.addLine(line("EmulonCloseUnit", 1, 1));
    const auto models = summary.byModel();
    // No trace line names a model; the opens give only deviceIndex 0, which is expected to come
    // out as ZT9B. The reference points into the local map, which has to outlive it.
    const ModelCalls& model = models.at("ZT9B");
    EXPECT_EQ(model.mostCalls.at("EmulonRunBlock"), 3);
    EXPECT_EQ(model.mostCalls.at("EmulonOpenUnit"), 2);  // opens are counted per model
    EXPECT_EQ(model.mostCaptures, 3);                    // a refused run is no capture
    EXPECT_DOUBLE_EQ(model.longestWaitMs, 30.0);
}

// Stands in for what a traced run would give the planner. The longest wait is fixed at 2 ms, and
// the 4000 expected of a late ready in the plan test is derived from it.
ModelCalls calls(std::map<std::string, long long> counts, int captures, bool block) {
    ModelCalls made;
    made.mostCalls = std::move(counts);
    made.mostCaptures = captures;
    made.ranBlock = block;
    made.longestWaitMs = 2;
    return made;
}

// One model with known counts makes each row predictable. The 80 ready calls are cut to the bound
// of 50, the 2 runs stay below it and are all failed, and the 2 captures give 2 unplugs.
TEST(FaultPlan, FailsEachCallUpToTheBoundAndNeverAFunctionWithoutAHandle) {
    const std::map<std::string, ModelCalls> models{
        {"ZT9B", calls({{"EmulonOpenUnit", 1}, {"EmulonReady", 80}, {"EmulonRunBlock", 2}}, 2, true)}};
    PlanSettings settings;
    settings.callsPerFunction = 50;
    const Plan plan = planSchedules(models, settings, {{"ZT9B", 1000.0}});
    std::map<std::string, int> rows;
    // Schedules that differ only in which call they hit share a row, so the tally per row is the
    // number of variants planned.
    for (const Schedule& schedule : plan.schedules) ++rows[schedule.row()];
    EXPECT_EQ(rows["fail EmulonReady"], 50);
    EXPECT_EQ(rows["fail EmulonRunBlock"], 2);
    EXPECT_EQ(rows.count("fail EmulonOpenUnit"), 0u);
    EXPECT_EQ(rows["unplug after a capture"], 2);
    EXPECT_EQ(rows["open refused"], 1);
    EXPECT_EQ(rows["ready never"], 1);
    // One of the two uses the fixed lateMs from the settings, the other a delay derived from the
    // longest wait.
    EXPECT_EQ(rows["ready late"], 2);
    EXPECT_EQ(rows["delay EmulonOpenUnit"], 1);
    // Twice the longest wait of 2 real ms at clock 1000, in the unit's time.
    for (const Schedule& schedule : plan.schedules)
        if (schedule.row() == "ready late" && schedule.faults[0].number != settings.lateMs) {
            // 2 ms times 2 times the clock of 1000 gives 4000.
            EXPECT_EQ(schedule.faults[0].number, 4000);
        }
    // Ids run from 1 without gaps, in the order of the plan.
    for (std::size_t i = 0; i < plan.schedules.size(); ++i) EXPECT_EQ(plan.schedules[i].id, static_cast<int>(i + 1));
}

// The budget of 30 covers the whole plan, single faults and pairs together. Planning twice from
// one seed must give the same schedules in the same order, while another seed must change at least
// one.
TEST(FaultPlan, PairsAreDrawnFromTheSeedUpToTheBudgetWithoutRepeats) {
    const std::map<std::string, ModelCalls> models{
        {"ZT9B", calls({{"EmulonOpenUnit", 1}, {"EmulonReady", 5}, {"EmulonStop", 1}}, 1, true)}};
    PlanSettings settings;
    settings.pairs = true;
    settings.budget = 30;
    settings.seed = 7;
    const Plan first = planSchedules(models, settings, {});
    const Plan again = planSchedules(models, settings, {});
    // An assertion rather than an expectation, since the loops below index into this plan.
    ASSERT_EQ(first.schedules.size(), 30u);
    std::set<std::string> pairs;
    for (std::size_t i = 0; i < first.schedules.size(); ++i) {
        EXPECT_EQ(first.schedules[i].describe(), again.schedules[i].describe());
        if (first.schedules[i].faults.size() == 2) {
            // The insert reports false for a description already in the set, which is how a
            // repeated pair shows up.
            EXPECT_TRUE(pairs.insert(first.schedules[i].describe()).second);
        }
    }
    // Without this, a plan holding no pairs at all would pass the check for repeats.
    EXPECT_FALSE(pairs.empty());
    settings.seed = 8;
    const Plan other = planSchedules(models, settings, {});
    bool differs = false;
    for (std::size_t i = 0; i < other.schedules.size(); ++i)
        differs = differs || other.schedules[i].describe() != first.schedules[i].describe();
    EXPECT_TRUE(differs);
}

TEST(Reports, KeepTheStartAndEndOfLongOutputAndMakeTextSafeForMarkupAndShells) {
    // The limit holds for each end separately: up to 8 bytes from the start and 8 from the end. Of
    // the 20 bytes appended, the 4 between them, 89ab, are dropped and counted in the marker.
    BoundedText text(8);
    text.append("0123456789", 10);
    text.append("abcdefghij", 10);
    EXPECT_EQ(text.totalBytes(), 20u);
    EXPECT_EQ(text.text(), "01234567\n[... 4 bytes left out ...]\ncdefghij");
    BoundedText shortText(8);
    shortText.append("abc", 3);
    // Text within the limit comes back unchanged, with no marker.
    EXPECT_EQ(shortText.text(), "abc");

    EXPECT_EQ(markupEscaped("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
    // EF BF BD is the UTF-8 form of the replacement character U+FFFD. It takes the place of the
    // control byte 01 and of the invalid byte FF, while the newline and the valid two-byte
    // sequence C3 A9 pass through.
    EXPECT_EQ(markupEscaped(std::string("x\x01y\n\xff\xc3\xa9", 7)), "x\xEF\xBF\xBDy\n\xEF\xBF\xBD\xc3\xa9");
    EXPECT_EQ(markupEscaped("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate

    EXPECT_EQ(shellQuoted("./prog"), "./prog");
    // Nothing can be escaped inside single quotes in a shell, so the quoting closes, adds an
    // escaped quote and opens again.
    EXPECT_EQ(shellQuoted("it's a test"), "'it'\\''s a test'");
    // Left bare, an empty argument would vanish from the command line.
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("$HOME"), "'$HOME'");
}

}  // namespace
}  // namespace emulon::explore
