#include "schedule_scenario.h"

#include <cstring>
#include <filesystem>

#include "catalogue/device_catalogue.h"
#include "explore_error.h"
#include "scenario/scenario.h"

namespace emulon::explore {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kInputNames[] = {"A", "B", "C", "D", "EXT"};

const DeviceDescriptor* descriptorNamed(const std::string& model) {
    const auto& catalogue = DeviceCatalogue::instance();
    for (int32_t i = 0; i < catalogue.size(); ++i)
        if (model == catalogue.at(i).name) return &catalogue.at(i);
    return nullptr;
}

// Recordings are named relative to the scenario's folder; the runs' files
// live elsewhere.
void anchorRecordings(Json& models, const std::filesystem::path& folder) {
    for (auto& [name, entry] : models.items()) {
        if (!entry.is_object() || !entry.contains("channels") || !entry["channels"].is_object()) continue;
        for (auto& [input, channel] : entry["channels"].items()) {
            if (!channel.is_object() || !channel.contains("file") || !channel["file"].is_string()) continue;
            const std::filesystem::path file = channel["file"].get<std::string>();
            if (file.is_relative()) channel["file"] = (folder / file).lexically_normal().string();
        }
    }
}

scenario::Outcome<scenario::RecordingContents> anyRecording(const std::string&) {
    // A plan is checked for its faults; its recordings were read with the base.
    return scenario::RecordingContents{"0\n", nullptr};
}

}  // namespace

ScheduleScenarios::ScheduleScenarios(const std::string& basePath, std::optional<double> clock) : clock_(clock) {
    base_ = Json{{"version", 2}, {"models", Json::object()}};
    if (basePath.empty()) return;
    const auto loaded = scenario::loadScenarioFile(basePath);
    if (!loaded) throw ExploreError("--scenario " + basePath + ": " + loaded.reason());
    const auto contents = scenario::readFileContents(basePath, scenario::kMaxScenarioBytes);
    if (!contents) throw ExploreError("--scenario " + basePath + ": " + contents.reason());
    base_ = Json::parse(*contents);
    base_["version"] = 2;
    if (!base_.contains("models")) base_["models"] = Json::object();
    std::error_code error;
    const auto folder = std::filesystem::absolute(basePath, error).parent_path();
    anchorRecordings(base_["models"], folder);
    hasBase_ = true;
}

Json& ScheduleScenarios::entryOf(Json& models, const std::string& model) const {
    if (models.contains(model)) return models[model];
    Json entry = Json::object();
    if (models.contains(scenario::kAnyModel)) {
        // The entry "*" gave this model, made its own so that the fault
        // reaches no other model: without the inputs the model lacks.
        entry = models[scenario::kAnyModel];
        const DeviceDescriptor* descriptor = descriptorNamed(model);
        if (entry.contains("channels") && entry["channels"].is_object() && descriptor != nullptr) {
            Json kept = Json::object();
            for (auto& [input, channel] : entry["channels"].items())
                for (int32_t i = 0; i < 5; ++i)
                    if (input == kInputNames[i] && scenario::hasInput(*descriptor, i)) kept[input] = channel;
            entry["channels"] = kept;
        }
    }
    return models[model] = entry;
}

std::string ScheduleScenarios::text(const std::vector<Fault>& faults) const {
    Json document = base_;
    Json& models = document["models"];
    if (clock_) {
        if (!models.contains(scenario::kAnyModel)) models[scenario::kAnyModel] = Json::object();
        for (auto& [name, entry] : models.items()) entry["clock"] = *clock_;
    }
    for (const Fault& fault : faults) {
        if (fault.model.empty()) {
            // A listing names models by index: every entry gets the fault.
            if (!models.contains(scenario::kAnyModel)) models[scenario::kAnyModel] = Json::object();
            for (auto& [name, entry] : models.items()) entry["faults"].push_back(fault.element());
        } else if (fault.kind == FaultKind::OpenRefused) {
            entryOf(models, fault.model)["unplugged"] = true;
        } else {
            entryOf(models, fault.model)["faults"].push_back(fault.element());
        }
    }
    return document.dump(2) + "\n";
}

std::optional<std::string> ScheduleScenarios::refusal(const std::vector<Fault>& faults) const {
    const auto parsed = scenario::parseScenario(text(faults), anyRecording);
    if (parsed) return std::nullopt;
    return parsed.reason();
}

std::map<std::string, double> ScheduleScenarios::clocks(const std::vector<std::string>& models) const {
    std::map<std::string, double> rates;
    const Json& entries = base_["models"];
    for (const std::string& model : models) {
        double rate = 1.0;
        if (clock_) {
            rate = *clock_;
        } else {
            const char* name = entries.contains(model) ? model.c_str() : scenario::kAnyModel;
            if (entries.contains(name) && entries[name].contains("clock") && entries[name]["clock"].is_number())
                rate = entries[name]["clock"].get<double>();
        }
        rates[model] = rate;
    }
    return rates;
}

}  // namespace emulon::explore
