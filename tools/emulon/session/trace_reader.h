// Reading the driver's call trace back as it grows. The Python package reads
// it too; one table of cases (tests/cases/trace_reasons.json) holds both
// readers to the same answers.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace emulon::cli {

// The whole lines from the file's reading position on; a line still being
// written is read at the next call. A file emptied below that position (a
// trace kept short) is read from its start again.
std::string unreadTraceLines(std::FILE* file);

// The reason on the latest line of `function` among whole trace lines, when
// that line is a refusal with a reason; none otherwise, so that an earlier
// call's reason never stands for a later one's.
std::optional<std::string> refusalReasonIn(const std::string& lines, const char* function);

}  // namespace emulon::cli
