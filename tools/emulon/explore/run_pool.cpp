#include "run_pool.h"

#include <filesystem>
#include <memory>

#include "child_process.h"
#include "interrupt.h"
#include "trace/opt_in_variables.h"

namespace emulon::explore {

namespace {

// Every wait is short, so that ends, limits and Ctrl+C are seen within it.
constexpr int kServiceMs = 10;
// Read per run and step: a spinning run's trace grows faster than it is read
// whole, but its count of calls still passes the limit soon enough.
constexpr std::size_t kTraceBytesPerStep = 4 * 1024 * 1024;

struct Running {
    const RunRequest* request;
    std::unique_ptr<ChildProcess> child;
    std::unique_ptr<TraceFollower> trace;
    bool timedOut = false;
    bool spun = false;
};

std::string tracePath(const RunRequest& request) {
    return (std::filesystem::path(request.folder) / "trace.jsonl").string();
}

std::unique_ptr<Running> start(const RunRequest& request, const PoolSettings& settings) {
    auto running = std::make_unique<Running>();
    running->request = &request;
    // Every call must reach the trace, the successful ones too.
    std::vector<EnvironmentChange> changes{
        {trace::kTraceVariable, tracePath(request)}, {trace::kRefusalsOnlyVariable, std::nullopt}, {"TMPDIR", request.folder}};
    changes.push_back({scenario::kScenarioVariable, request.scenarioPath.empty() ? std::nullopt
                                                                        : std::optional<std::string>(request.scenarioPath)});
    running->trace = std::make_unique<TraceFollower>(tracePath(request));
    running->child = std::make_unique<ChildProcess>(settings.command, changes);
    return running;
}

RunRecord recordOf(Running& running, const PoolSettings& settings) {
    running.trace->finish();
    RunRecord record;
    record.id = running.request->id;
    record.finished = true;
    ChildProcess& child = *running.child;
    record.end.timedOut = running.timedOut;
    record.end.stoppedForSpin = running.spun;
    record.end.exitCode = child.exitCode();
    // The explorer's own kill is a time limit or a spin, not a crash.
    record.end.signal = running.timedOut || running.spun ? 0 : child.signal();
    record.end.stderrText = child.errors().text();
    record.end.callsAfterFault = running.trace->summary().callsAfterFault();
    record.end.unitsLeftOpen = running.trace->summary().unitsLeftOpen();
    record.outcome = classify(record.end, settings.spin);
    record.seconds = child.seconds();
    record.output = child.output().text();
    record.trace = running.trace->summary();
    return record;
}

}  // namespace

std::vector<RunRecord> runAll(const std::vector<RunRequest>& requests, const PoolSettings& settings,
                              const std::function<void(const RunRecord&)>& done) {
    std::vector<RunRecord> records(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) records[i].id = requests[i].id;
    std::vector<std::pair<std::size_t, std::unique_ptr<Running>>> running;
    std::size_t next = 0;
    while ((next < requests.size() || !running.empty()) && !cli::interruptRequested()) {
        while (next < requests.size() && running.size() < static_cast<std::size_t>(settings.jobs)) {
            running.emplace_back(next, start(requests[next], settings));
            ++next;
        }
        std::vector<ChildProcess*> children;
        for (auto& [index, run] : running) children.push_back(run->child.get());
        serviceChildren(children, kServiceMs);
        for (auto entry = running.begin(); entry != running.end();) {
            Running& run = *entry->second;
            if (!run.child->ended()) {
                run.trace->step(kTraceBytesPerStep);
                if (run.trace->summary().callsAfterFault() > settings.spin) {
                    run.spun = true;
                    run.child->killGroup();
                } else if (settings.timeoutSeconds &&
                           run.child->seconds() > *settings.timeoutSeconds + run.request->extraSeconds) {
                    run.timedOut = true;
                    run.child->killGroup();
                }
                ++entry;
                continue;
            }
            records[entry->first] = recordOf(run, settings);
            done(records[entry->first]);
            entry = running.erase(entry);
        }
    }
    // Ctrl+C: the runs still going are killed (by their destructors) and stay unfinished.
    running.clear();
    return records;
}

}  // namespace emulon::explore
