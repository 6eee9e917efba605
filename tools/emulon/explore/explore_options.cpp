/*
 * Turns the words after `explore` into checked options, or into a text and an exit code.
 * parseExploreOptions() splits the words at the first "--", lets CLI11 read the part before it,
 * mostly into strings, and then converts and checks those itself, so that a message can name the
 * option and its range. The helpers refuse a value by throwing Refusal, which is caught inside the
 * parser together with everything else, as the parser is noexcept.
 */
#include "explore_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <sstream>
#include <thread>

#include "exit_codes.h"
#include "quantity.h"

namespace emulon::explore {

namespace {

constexpr const char* kUsage = "emulon explore [OPTIONS] -- COMMAND [ARGS...]";

// Carries a message from a helper to the handler in parseExploreOptions(), which puts the
// program's name before it and sets the exit code.
struct Refusal {
    std::string text;
};

[[noreturn]] void refuse(const std::string& text) { throw Refusal{text}; }

// Accepts a text only if all of it is a number within low and high, both included. from_chars
// skips no spaces and takes no plus sign; "12x" leaves the end pointer short, an empty text and an
// overflow set the error, and all of these are refused. Callers cast the result to int, so their
// upper bounds must fit one.
long long wholeNumber(const std::string& option, const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        refuse(option + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high));
    return value;
}

// Splits at commas and refuses unknown names as well as "handled", the outcome of a run that went
// well. Duplicates collapse in the set, and a trailing comma adds no word.
std::set<Outcome> outcomeList(const std::string& text) {
    std::set<Outcome> chosen;
    std::stringstream words(text);
    for (std::string word; std::getline(words, word, ',');) {
        const auto outcome = outcomeNamed(word);
        if (!outcome || *outcome == Outcome::Handled)
            refuse("--fail-on: '" + word + "' is none of reported, crashed, hung, leaked, spun");
        chosen.insert(*outcome);
    }
    return chosen;
}

}  // namespace

OptionsOutcome parseExploreOptions(const std::vector<std::string>& args) noexcept {
    OptionsOutcome outcome;
    try {
        // Only the first "--" separates; later ones belong to COMMAND. Without any, all words are
        // taken as options and the command stays empty.
        const auto dashes = std::find(args.begin(), args.end(), "--");
        std::vector<std::string> own(args.begin(), dashes);
        ExploreOptions options;
        if (dashes != args.end()) options.command.assign(dashes + 1, args.end());

        CLI::App app("Runs COMMAND (after --) once to learn the driver calls it makes, then again under every fault it could "
                     "meet (one per run), and tells which runs it handled.",
                     "emulon explore");
        // A stray word before "--" is an error, not the start of the command.
        app.allow_extras(false);
        app.footer(
            "Outcomes: handled (exit 0, every unit closed), reported (a non-zero exit), crashed (a signal or a "
            "sanitizer report), hung (past --timeout), leaked (exit 0 with a unit left open), spun (more than "
            "--spin calls after the fault).\nExit codes: 0 every run handled or reported, 1 a run ended as --fail-on "
            "names, 2 bad arguments or COMMAND could not be explored, 130 Ctrl+C (the report holds what finished).");
        // These texts, and not the member defaults of ExploreOptions, decide the numbers used when
        // an option is left out, so a default has to be changed in both places and in the help. An
        // empty text means the option was not given.
        std::string clock, calls = "50", late = "1000", delay = "1000", budget, seed = "1", jobs, timeout, spin = "100000",
                                failOn;
        app.add_option("--scenario", options.scenarioFile, "Base scenario: every run starts from it (default none)")
            ->type_name("FILE");
        app.add_option("--clock", clock, "Unit clock of every model, 0.01 to 1000 (default: the base scenario's)");
        app.add_option("--calls-per-function", calls, "Fail at most the first N calls of each function (default 50)");
        app.add_option("--late-ms", late, "A ready-late fault also by this many ms of unit time (default 1000)");
        app.add_option("--delay-ms", delay, "Delay each function by this many real ms (default 1000)");
        app.add_flag("--pairs", options.pairs, "Also run seeded pairs of faults, up to --budget");
        app.add_option("--budget", budget, "Most schedules in all (default with --pairs: twice the single faults)");
        app.add_option("--seed", seed, "Seed of the pairs drawn (default 1)");
        app.add_option("-j,--jobs", jobs, "Runs at a time (default: the number of cores)");
        app.add_option("--timeout", timeout, "Time limit of a run (default: 10 x the learning run's time + 5s)");
        app.add_option("--spin", spin, "Calls after the fault beyond which a run has spun (default 100000)");
        app.add_option("--report", options.reportFolder,
                       "Write the schedules, outputs, summary.json, junit.xml and index.html here")
            ->type_name("DIR");
        app.add_option("--fail-on", failOn, "Outcomes that make the exit status 1 (default crashed,hung,leaked,spun)")
            ->type_name("LIST");
        app.add_flag("-q,--quiet", options.quiet, "No progress line");
        app.add_flag("--plan-only", options.planOnly, "Learn and list the schedules planned; run none");

        // CLI11 takes the words of a vector from its back, so they have to be handed over in
        // reverse.
        std::vector<std::string> reversed(own.rbegin(), own.rend());
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& error) {
            std::ostringstream out, errors;
            // exit() returns 0 for a request such as --help and writes the text to the stream
            // given. The outcome then has no options and exit code 0, which makes the caller print
            // to stdout.
            if (app.exit(error, out, errors) == 0) {
                outcome.text = out.str();
                return outcome;
            }
            refuse(error.what());
        }
        // Checked after parsing, so that --help works without a command.
        if (options.command.empty()) refuse("give the command to explore after --: " + std::string(kUsage));
        if (!clock.empty()) {
            const auto rate = cli::parseQuantity(clock, "");
            if (!rate || *rate < 0.01 || *rate > 1000) refuse("--clock: '" + clock + "' is no rate from 0.01 to 1000");
            options.clock = *rate;
        }
        options.callsPerFunction = static_cast<int>(wholeNumber("--calls-per-function", calls, 1, 1000000));
        options.lateMs = static_cast<int>(wholeNumber("--late-ms", late, 0, 60000));
        options.delayMs = static_cast<int>(wholeNumber("--delay-ms", delay, 0, 60000));
        if (!budget.empty()) options.budget = static_cast<int>(wholeNumber("--budget", budget, 1, 1000000));
        // The seed is read through a signed type, so its range ends at INT64_MAX although the
        // field is unsigned.
        options.seed = static_cast<uint64_t>(wholeNumber("--seed", seed, 0, INT64_MAX));
        // hardware_concurrency() may return 0 when the number is unknown; at least one run has to
        // go at a time.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        options.jobs = jobs.empty() ? static_cast<int>(cores) : static_cast<int>(wholeNumber("-j", jobs, 1, 256));
        if (!timeout.empty()) {
            const auto seconds = cli::parseQuantity(timeout, "s");
            if (!seconds || *seconds <= 0) refuse("--timeout: '" + timeout + "' is no time above 0 (e.g. 30s)");
            options.timeoutSeconds = *seconds;
        }
        options.spin = wholeNumber("--spin", spin, 1, INT64_MAX);
        // A given list replaces the default outcomes; it does not add to them.
        if (!failOn.empty()) options.failOn = outcomeList(failOn);
        // Set only after the last check, so a refusal never comes with options present.
        outcome.options = std::move(options);
    } catch (const Refusal& refusal) {
        outcome.exitCode = cli::kExitBadArguments;
        outcome.text = "emulon explore: " + refusal.text;
    } catch (...) {
        outcome.exitCode = cli::kExitFailure;
        outcome.text = "emulon explore: out of memory while reading the arguments";
    }
    return outcome;
}

}  // namespace emulon::explore
