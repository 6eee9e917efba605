// The tool's reader of the driver's trace, on the table of cases that the
// Python package's reader runs too.
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace emulon::cli {
namespace {

using Json = nlohmann::json;

Json traceCases() {
    std::ifstream file(std::string(EMULON_SOURCE_DIR) + "/tests/cases/trace_reasons.json", std::ios::binary);
    return Json::parse(file)["cases"];
}

// Appends to a file, or empties it, through a stream of its own, as the driver writes its trace.
void change(const std::string& path, const char* mode, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
}

TEST(TraceReader, GivesTheReasonsOfTheSharedCases) {
    const Json cases = traceCases();
    ASSERT_FALSE(cases.empty());
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("emulon-trace-cases-" + std::to_string(stamp) + ".jsonl")).string();
    for (const Json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        change(path, "wb", "");
        std::FILE* reader = std::fopen(path.c_str(), "rb");
        ASSERT_NE(reader, nullptr);
        for (const Json& step : c["steps"]) {
            if (step.contains("write")) {
                change(path, "ab", step["write"].get<std::string>());
            } else if (step.contains("empty")) {
                change(path, "wb", "");
            } else {
                const std::optional<std::string> reason =
                    refusalReasonIn(unreadTraceLines(reader), step["ask"].get<std::string>().c_str());
                if (step["reason"].is_null()) {
                    EXPECT_EQ(reason, std::nullopt) << step;
                } else {
                    EXPECT_EQ(reason, step["reason"].get<std::string>()) << step;
                }
            }
        }
        std::fclose(reader);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace emulon::cli
