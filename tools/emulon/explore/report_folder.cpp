#include "report_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "explore_error.h"
#include "markup_text.h"
#include "report_pages.h"

namespace emulon::explore {

namespace {

std::string runFile(const RunRecord& record, const char* extension) {
    char name[40];
    std::snprintf(name, sizeof name, "runs/%04d.%s", record.id, extension);
    return name;
}

nlohmann::ordered_json summaryOf(const Exploration& exploration) {
    using Json = nlohmann::ordered_json;
    Json runs = Json::array();
    Json counts = Json::object();
    for (Outcome outcome : kOutcomes) counts[outcomeName(outcome)] = 0;
    for (std::size_t i = 0; i < exploration.schedules.size(); ++i) {
        const Schedule& schedule = exploration.schedules[i];
        const RunRecord& record = exploration.records[i];
        Json run{{"schedule", schedule.fileName()}, {"row", schedule.row()}, {"faults", schedule.describe()}};
        if (!record.finished) {
            run["outcome"] = nullptr;
        } else {
            counts[outcomeName(record.outcome)] = counts[outcomeName(record.outcome)].get<int>() + 1;
            run["outcome"] = outcomeName(record.outcome);
            run["exit_code"] = record.end.exitCode ? Json(*record.end.exitCode) : Json(nullptr);
            run["signal"] = record.end.signal;
            run["seconds"] = record.seconds;
            run["calls"] = record.trace.totalCalls();
            run["calls_after_fault"] = record.end.callsAfterFault;
            run["units_left_open"] = record.end.unitsLeftOpen;
            run["stdout"] = runFile(record, "stdout");
            run["stderr"] = runFile(record, "stderr");
        }
        const auto culprit = exploration.culprits.find(schedule.id);
        if (culprit != exploration.culprits.end()) run["culprit"] = culprit->second;
        run["reproduce"] = exploration.reproduceCommand(schedule);
        runs.push_back(run);
    }
    Json command = Json::array();
    for (const std::string& word : exploration.command) command.push_back(word);
    Json failOn = Json::array();
    for (Outcome outcome : exploration.failOn) failOn.push_back(outcomeName(outcome));
    return Json{{"command", command},   {"interrupted", exploration.interrupted}, {"seconds", exploration.seconds},
                {"fail_on", failOn},    {"failed", exploration.anyFails()},       {"outcomes", counts},
                {"runs", runs}};
}

}  // namespace

void prepareReportFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "runs", error);
    if (error) throw ExploreError("--report " + folder + ": " + error.message());
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) throw ExploreError("cannot write " + path);
}

void writeReport(const std::string& folder, const Exploration& exploration) {
    const std::filesystem::path base(folder);
    for (const RunRecord& record : exploration.records) {
        if (!record.finished) continue;
        writeTextFile((base / runFile(record, "stdout")).string(), record.output);
        writeTextFile((base / runFile(record, "stderr")).string(), record.end.stderrText);
    }
    writeTextFile((base / "summary.json").string(),
                  summaryOf(exploration).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    writeTextFile((base / "junit.xml").string(), junitXml(exploration));
    writeTextFile((base / "index.html").string(), matrixPage(exploration));
}

}  // namespace emulon::explore
