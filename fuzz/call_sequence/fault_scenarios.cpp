#include "fault_scenarios.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "scenario/runtime/open_settings.h"
#include "trace/exported_functions.h"

namespace emulon::fuzz {

namespace {

bool gInForce = false;

// The functions that observing a unit calls: a fault there would be seen as
// a change of the unit.
bool observes(ExportedFunction function) {
    return function == ExportedFunction::EmulonGetUnitInfo || function == ExportedFunction::EmulonGetMinMaxADC ||
           function == ExportedFunction::EmulonGetMaxOversample || function == ExportedFunction::EmulonGetTimebase;
}

// Every function that takes a handle fails now and then, but close (the
// sequence expects a close of an open unit to free it) and the observers.
std::string randomFailures() {
    std::string faults;
    for (std::size_t i = 0; i < kExportedFunctionCount; ++i) {
        const auto function = static_cast<ExportedFunction>(i);
        if (!takesHandle(function) || function == ExportedFunction::EmulonCloseUnit || observes(function)) continue;
        faults += std::string(faults.empty() ? "" : ", ") + R"({"fail": {"function": ")" +
                  std::string(nameOf(function)) + R"(", "probability": 0.2}})";
    }
    return R"({"version": 2, "seed": 3, "models": {"*": {"faults": [)" + faults + "]}}}";
}

// The scenario files, written once per process.
const std::vector<std::string>& scenarioFiles() {
    static const std::vector<std::string> files = [] {
        const std::string documents[] = {
            randomFailures(),
            R"({"version": 2, "models": {"*": {"faults": [{"unplug": {"after_captures": 2}},
                                                         {"ready": {"never": true}}]}}})",
            R"({"version": 2, "models": {"*": {"faults": [{"unplug": {"after_ms": 2000}},
                                                         {"drop": {"every_ms": 10, "for_ms": 3}},
                                                         {"ready": {"late_ms": 50}}]}}})",
        };
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("emulon-fuzz-faults-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The folder goes when the fuzzer ends.
        static const std::filesystem::path removed = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        std::vector<std::string> paths;
        for (const std::string& document : documents) {
            const std::filesystem::path path = folder / ("faults-" + std::to_string(paths.size()) + ".json");
            std::ofstream(path) << document;
            paths.push_back(path.string());
        }
        return paths;
    }();
    return files;
}

}  // namespace

void useFaultScenario(uint8_t choice) {
    const std::vector<std::string>& files = scenarioFiles();
    // One sequence in two runs without faults.
    const std::size_t pick = choice % (2 * files.size());
    gInForce = pick < files.size();
    if (gInForce) {
        setenv(scenario::kScenarioVariable, files[pick].c_str(), 1);
    } else {
        unsetenv(scenario::kScenarioVariable);
    }
}

bool faultsInForce() { return gInForce; }

}  // namespace emulon::fuzz
