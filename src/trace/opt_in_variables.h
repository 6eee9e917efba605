// The environment variables through which a user asks the library for more
// than its calls do: a trace of every call, a scenario for the units it
// opens, and a seed of their noise. The tool sets them by these names too.
#pragma once

namespace emulon::trace {
constexpr char kTraceVariable[] = "EMULON_TRACE";
// Set to 1 beside the trace's variable: only the lines of refused calls are
// written, not those of calls that succeed or whose 0 answers "not yet", so
// that a reader who wants the reasons of refusals alone does not pay for the rest.
constexpr char kRefusalsOnlyVariable[] = "EMULON_TRACE_REFUSALS_ONLY";
}  // namespace emulon::trace

namespace emulon::scenario {
constexpr char kScenarioVariable[] = "EMULON_SCENARIO";
constexpr char kSeedVariable[] = "EMULON_SEED";
}  // namespace emulon::scenario
