// The trace's lines stay within what the system appends whole, whatever the
// reason holds.
#include "trace/call_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/append_file.h"
#include "support/scoped_environment.h"

namespace emulon::trace {
namespace {

TEST(CallTrace, CutsTheReasonOfALineLongerThanAnAtomicAppend) {
    const testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "calls.jsonl").string();
    restartForTesting(path.c_str());
    {
        // Control characters take six bytes each in JSON.
        CallReason reason;
        const std::string text(kReasonCapacity - 1, '\x01');
        reason.keep(text.data(), text.size());
        writeCall("EmulonOpenUnit", {{"deviceIndex", int16_t{0}}}, 0, 1, reason);
    }
    restartForTesting(nullptr);
    std::ifstream file(path, std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_LE(line.size() + 1, platform::kAtomicAppendBytes);
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["function"], "EmulonOpenUnit");
    const std::string reason = parsed["reason"];
    EXPECT_EQ(reason.substr(0, 4), std::string(4, '\x01'));
    EXPECT_EQ(reason.substr(reason.size() - 3), "...");
    EXPECT_FALSE(std::getline(file, line));
}

}  // namespace
}  // namespace emulon::trace
