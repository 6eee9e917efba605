/*
 * Runs a command once without faults, plans fault schedules from the driver calls it made, runs it
 * again under the schedules and reports how those runs ended. explore() goes straight through
 * learn, plan, run and report; the learning record feeds both the plan and the default time limit.
 * Schedules stay in plan order, while their runs are handed over longest first and their records
 * are put back in plan order afterwards. Guard objects local to explore() hold the temporary
 * folder and the signal handling. runExploreCommand() parses the arguments and turns exceptions
 * into exit statuses.
 */
#include "explore_command.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <sstream>

#include "child_process.h"
#include "console.h"
#include "exit_codes.h"
#include "explore_error.h"
#include "explore_options.h"
#include "exploration.h"
#include "interrupt.h"
#include "report_folder.h"
#include "schedule_scenario.h"
#include "terminal_report.h"

namespace emulon::explore {

namespace {

// A command that cannot be explored shares its exit status with bad arguments, as the footer of
// --help says.
constexpr int kCannotExplore = cli::kExitBadArguments;
constexpr std::size_t kLastLinesShown = 10;

// The folder every run's files go in, gone when the exploration ends, however it ends.
class TemporaryFolder {
public:
    TemporaryFolder() : path_(makeTemporaryFolder()) {}
    ~TemporaryFolder() {
        // With an error_code a failed removal is dropped instead of thrown; an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still hands out its path.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A request to end (a CI job's time limit, a closed terminal) ends the
// exploration as Ctrl+C does: runs killed, folder removed, report written.
extern "C" void endAsInterrupted(int) { std::raise(SIGINT); }

// Forwards SIGTERM as SIGINT for as long as it lives, then puts the previous handler back.
class EndRequests {
public:
    EndRequests() : terminate_(std::signal(SIGTERM, endAsInterrupted)) {}
    ~EndRequests() {
        // SIG_ERR means the handler was never installed, so there is no earlier one to restore.
        if (terminate_ != SIG_ERR) std::signal(SIGTERM, terminate_);
    }
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

private:
    void (*terminate_)(int);
};

// Walks back from the end until it has met count line breaks and returns what follows the last of
// them. The newline that closes the text is not counted: "a\nb\nc\n" with count 2 gives "b\nc\n".
// A text with fewer lines comes back whole, an empty one empty.
std::string lastLines(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    if (start > 0 && text.back() == '\n') --start;
    for (std::size_t lines = 0; start > 0; --start)
        if (text[start - 1] == '\n' && ++lines == count) break;
    return text.substr(start);
}

// Makes one run's own folder under the temporary one. A failure becomes an ExploreError, so it
// ends the exploration with kCannotExplore.
std::string makeRunFolder(const TemporaryFolder& temporary, const std::string& name) {
    const auto folder = std::filesystem::path(temporary.path()) / name;
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error) throw ExploreError("cannot make " + folder.string() + ": " + error.message());
    return folder.string();
}

// Throws unless the learning run ended well: a program that fails with no fault would tell nothing
// about the faults. The first cause that holds is the one named, so a sanitizer report is looked
// for only after a zero or absent exit status, and open units only when there is no such report.
void refuseFailedLearning(const RunRecord& learned) {
    std::string why;
    if (learned.end.signal != 0)
        why = "was ended by signal " + std::to_string(learned.end.signal);
    else if (learned.end.timedOut)
        why = "passed its --timeout";
    else if (learned.end.exitCode.value_or(0) != 0)
        why = "exited with status " + std::to_string(*learned.end.exitCode);
    else if (const auto report = sanitizerReport(learned.end.stderrText))
        why = "made a sanitizer report: " + *report;
    else if (learned.end.unitsLeftOpen > 0)
        why = "left " + std::to_string(learned.end.unitsLeftOpen) + " unit(s) open";
    if (why.empty()) return;
    std::string message = "COMMAND must pass its learning run, with no fault, but it " + why;
    const std::string output = lastLines(learned.output, kLastLinesShown);
    const std::string errors = lastLines(learned.end.stderrText, kLastLinesShown);
    if (!output.empty()) message += "\n--- the last lines of its stdout:\n" + output;
    if (!errors.empty()) message += "\n--- the last lines of its stderr:\n" + errors;
    throw ExploreError(message);
}

// Counts distinct function names over all models, so a function called on two models counts once.
// Calls recorded under an empty model name add to the counts, but the name is left out of the list
// of models.
std::string learnedText(const TraceSummary& trace, double seconds) {
    std::map<std::string, int> functions;
    std::vector<std::string> models;
    for (const auto& [model, calls] : trace.byModel()) {
        if (!model.empty()) models.push_back(model);
        // The map serves as a set: only its keys matter, and its size is the number of functions.
        for (const auto& [function, count] : calls.mostCalls) functions[function] = 1;
    }
    std::string modelList;
    for (const std::string& model : models) modelList += (modelList.empty() ? "" : ", ") + model;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    return "Learned " + std::to_string(trace.totalCalls()) + " calls of " + std::to_string(functions.size()) +
           " functions" + (modelList.empty() ? "" : " on " + modelList) + " in " + time;
}

int explore(const ExploreOptions& options) {
    if (const auto reason = cannotRunChildren()) throw ExploreError(*reason);
    const ScheduleScenarios scenarios(options.scenarioFile, options.clock);
    // A report that cannot be written is told before any run.
    if (!options.reportFolder.empty()) prepareReportFolder(options.reportFolder);
    // These locals are destroyed in reverse order: the SIGTERM handler is put back first, then the
    // interrupt watch ends, and the folder goes last. Keep the folder declared first, so that its
    // removal still happens under the other two's cover.
    const TemporaryFolder temporary;
    const cli::InterruptWatch interrupts;
    const EndRequests ends;
    ignoreBrokenPipes();

    // Learn.
    RunRequest learning{0, "", makeRunFolder(temporary, "learn")};
    // The learning run gets the base scenario with an empty fault list. When no file is needed,
    // its scenario path stays empty.
    if (scenarios.needsFile()) {
        learning.scenarioPath = (std::filesystem::path(learning.folder) / "scenario.json").string();
        writeTextFile(learning.scenarioPath, scenarios.text({}));
    }
    // The learning run goes alone, with the user's --timeout if there is one, since the default
    // limit is derived from this very run. INT64_MAX puts the spin limit out of reach. The same
    // settings are adjusted below for the real runs.
    PoolSettings pool{options.command, 1, options.timeoutSeconds, INT64_MAX};
    const RunRecord learned = runAll({learning}, pool, [](const RunRecord&) {}).front();
    // Asked before the run is judged, so that an interruption is not blamed on COMMAND.
    if (!learned.finished) {
        std::cerr << "emulon explore: interrupted while learning\n";
        return cli::kExitInterrupted;
    }
    refuseFailedLearning(learned);
    // Every fault is planned from a recorded call or model, so without calls there would be
    // nothing to run.
    if (learned.trace.totalCalls() == 0)
        throw ExploreError("COMMAND made no call of the library (it must load the driver that EMULON_SCENARIO and "
                           "EMULON_TRACE reach)");

    // Plan.
    const auto models = learned.trace.byModel();
    std::vector<std::string> modelNames;
    for (const auto& entry : models) modelNames.push_back(entry.first);
    PlanSettings planning{options.callsPerFunction, options.lateMs,  options.delayMs,
                          options.pairs,            options.budget.value_or(0), options.seed};
    Plan plan = planSchedules(models, planning, scenarios.clocks(modelNames));
    std::size_t refused = 0;
    std::vector<Schedule> schedules;
    for (Schedule& schedule : plan.schedules) {
        // A pair the library would refuse as a whole (two of a kind it takes once) is left out.
        if (scenarios.refusal(schedule.faults)) {
            ++refused;
            continue;
        }
        // Numbers the kept schedules afresh, so that an id is always its position plus one: if the
        // fourth of five is refused, the fifth becomes number 4. File and folder names follow from
        // this id.
        schedule.id = static_cast<int>(schedules.size() + 1);
        schedules.push_back(std::move(schedule));
    }

    Exploration exploration;
    exploration.command = options.command;
    exploration.failOn = options.failOn;
    if (!options.reportFolder.empty()) {
        exploration.scheduleFolder = options.reportFolder;
        // Drops trailing slashes, "out//" becoming "out", but leaves a lone "/" as it is.
        while (exploration.scheduleFolder.size() > 1 && exploration.scheduleFolder.back() == '/')
            exploration.scheduleFolder.pop_back();
    }
    // A delay of a function called often makes its run that much longer by design: the default limit
    // grows by it, so that only the program's own waiting counts as hanging.
    auto addedSeconds = [&](const Schedule& schedule) {
        // Sums over the faults of the schedule, so a pair of delays adds both. A 1000 ms delay of
        // a function called 30 times in learning gives 30 s; other kinds of fault give 0.
        // models.at() finds its key because the faults were planned from this same map.
        long long total = 0;
        for (const Fault& fault : schedule.faults) total += fault.expectedCostMs(models.at(fault.model));
        return static_cast<double>(total) / 1000.0;
    };
    std::vector<RunRequest> requests;
    // All scenario files are written before the first run starts, so a failed write costs no
    // finished work.
    for (const Schedule& schedule : schedules) {
        // The last member is the extra time for this run. It is zero when the user gave --timeout,
        // which then holds exactly as given.
        RunRequest request{schedule.id, "", makeRunFolder(temporary, "run-" + std::to_string(schedule.id)),
                           options.timeoutSeconds ? 0.0 : addedSeconds(schedule)};
        // With a report folder the scenario is written there, where it outlives the temporary
        // folder and the reproduce commands can name it. The absolute path holds whatever the
        // working directory.
        const auto folder = options.reportFolder.empty() ? std::filesystem::path(request.folder)
                                                         : std::filesystem::absolute(options.reportFolder);
        request.scenarioPath = (folder / schedule.fileName()).string();
        writeTextFile(request.scenarioPath, scenarios.text(schedule.faults));
        requests.push_back(request);
    }
    // The longest runs (delays of often-called functions) first, so that
    // the last ones do not run alone.
    std::vector<std::size_t> order(requests.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort moves indices, not schedules, and being stable it keeps plan order among equal
    // costs. order[i] is then the schedule of the i-th run handed over, which the copying back of
    // the records relies on.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return addedSeconds(schedules[a]) > addedSeconds(schedules[b]); });
    std::vector<RunRequest> ordered;
    for (std::size_t i : order) ordered.push_back(requests[i]);

    // A learning run of 0.8 s gives a default limit of 13 s; the 5 s keep very short programs from
    // getting almost none.
    const double timeout = options.timeoutSeconds.value_or(10 * learned.seconds + 5);
    // The schedule files exist by now, so --plan-only together with --report leaves them in the
    // report folder.
    if (options.planOnly) {
        std::cout << learnedText(learned.trace, learned.seconds) << "; " << schedules.size() << " schedules\n";
        for (const Schedule& schedule : schedules)
            std::cout << "  " << schedule.fileName() << "  " << schedule.describe() << '\n';
        return cli::kExitOk;
    }
    std::cout << learnedText(learned.trace, learned.seconds) << "; " << schedules.size() << " schedules";
    if (plan.singlesLeftOut > 0) std::cout << " (" << plan.singlesLeftOut << " single faults beyond --budget left out)";
    if (refused > 0) std::cout << " (" << refused << " pairs the driver takes no two of left out)";
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.1f s", timeout);
    std::cout << ", " << options.jobs << " at a time, each within " << limit
              << (options.timeoutSeconds ? "" : " and what its delay adds") << "\n\n"
              << std::flush;

    // Run.
    const auto started = std::chrono::steady_clock::now();
    pool.jobs = options.jobs;
    pool.timeoutSeconds = timeout;
    pool.spin = options.spin;
    std::vector<RunRecord> byOrder;
    {
        // The inner scope destroys the progress line before the table is printed.
        ProgressLine progress(ordered.size(), !options.quiet && cli::stderrIsTerminal());
        byOrder = runAll(ordered, pool, [&](const RunRecord& record) { progress.count(record); });
    }
    exploration.records.resize(schedules.size());
    // Undoes the sort: with order {2, 0, 1}, the first record of byOrder goes to records[2].
    // Afterwards record and schedule share an index, which shrinkPairs() and the reports need.
    for (std::size_t i = 0; i < order.size(); ++i) exploration.records[order[i]] = byOrder[i];
    exploration.schedules = std::move(schedules);
    exploration.interrupted = cli::interruptRequested();
    exploration.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    exploration.culprits = shrinkPairs(exploration.schedules, exploration.records, exploration.failOn);

    // Report.
    writeTable(std::cout, exploration);
    // Flushed first, so the table is out even if writing the report throws.
    std::cout << std::flush;
    if (!options.reportFolder.empty()) writeReport(options.reportFolder, exploration);
    // An interruption outranks failures: the exit status is the interrupted one even if a finished
    // run failed.
    if (exploration.interrupted) return cli::kExitInterrupted;
    return exploration.anyFails() ? cli::kExitFailure : cli::kExitOk;
}

}  // namespace

int runExploreCommand(const std::vector<std::string>& args) {
    const OptionsOutcome parsed = parseExploreOptions(args);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.text << (parsed.exitCode == 0 ? "" : "\n");
        return parsed.exitCode;
    }
    // ExploreError derives from std::exception, so its handler has to come first; otherwise the
    // general one would take it and return kExitFailure.
    try {
        return explore(*parsed.options);
    } catch (const ExploreError& error) {
        std::cerr << "emulon explore: " << error.what() << '\n';
        return kCannotExplore;
    } catch (const std::exception& error) {
        std::cerr << "emulon explore: " << error.what() << '\n';
        return cli::kExitFailure;
    }
}

}  // namespace emulon::explore
