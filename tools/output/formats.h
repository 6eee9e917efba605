// The file formats a recording can be written in, chosen by name or by a
// file's extension.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "recording.h"

namespace emulon::output {

enum class Format { Csv, Npy, Svg, Raw };

// "csv", "npy", "svg" or "raw".
std::optional<Format> formatNamed(std::string_view name);
// By extension: .csv, .npy, .svg, .raw or .bin.
std::optional<Format> formatOfPath(std::string_view path);
const char* formatName(Format format);
// The names accepted by formatNamed, for messages: "csv, npy, svg, raw".
std::string formatNames();

void writeRecording(std::ostream& out, Format format, const Recording& recording);

}  // namespace emulon::output
