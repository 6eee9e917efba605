// The file formats a recording can be written in, chosen by name or by a
// file's extension.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "recording.h"

namespace emulon::output {

enum class Format { Csv, Npy, Svg, Raw, Sr, Wav };

// "csv", "npy", "svg", "raw", "sr" or "wav".
std::optional<Format> formatNamed(std::string_view name);
// By extension: .csv, .npy, .svg, .raw or .bin, .sr, .wav.
std::optional<Format> formatOfPath(std::string_view path);
const char* formatName(Format format);
// The names accepted by formatNamed, for messages: "csv, npy, svg, raw, sr, wav".
std::string formatNames();

void writeRecording(std::ostream& out, Format format, const Recording& recording);

}  // namespace emulon::output
