/*
 * Maps between formats, their names and path extensions, and hands a recording to the writer of
 * the chosen format. One table serves the lookups in both directions and the list of names. The
 * path lookup isolates the extension and passes it on to the name lookup, and the dispatch is a
 * separate switch.
 */
#include "formats.h"

#include <cctype>
#include <string>

#include "binary_writers.h"
#include "csv_writer.h"
#include "sample_files.h"
#include "svg_scope.h"

namespace emulon::output {

namespace {

struct FormatEntry {
    Format format;
    const char* name;
};

// Names stand in lower case because formatNamed compares them with a lowered key. The order here
// is the order formatNames lists. A new format needs a row here and a case in writeRecording.
constexpr FormatEntry kFormats[] = {
    {Format::Csv, "csv"}, {Format::Npy, "npy"}, {Format::Svg, "svg"},
    {Format::Raw, "raw"}, {Format::Sr, "sr"},   {Format::Wav, "wav"}};

std::string lowered(std::string_view text) {
    std::string result(text);
    // std::tolower is undefined for negative values other than EOF, so a plain char goes through
    // unsigned char first.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

std::optional<Format> formatNamed(std::string_view name) {
    const std::string key = lowered(name);
    for (const FormatEntry& entry : kFormats)
        if (key == entry.name) return entry.format;
    return std::nullopt;
}

std::optional<Format> formatOfPath(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "run.1/data" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    const std::string extension = lowered(path.substr(dot + 1));
    // An alias for paths alone: formatNamed does not accept "bin".
    if (extension == "bin") return Format::Raw;
    return formatNamed(extension);
}

const char* formatName(Format format) {
    for (const FormatEntry& entry : kFormats)
        if (entry.format == format) return entry.name;
    return "";
}

std::string formatNames() {
    std::string names;
    for (const FormatEntry& entry : kFormats) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

void writeRecording(std::ostream& out, Format format, const Recording& recording) {
    switch (format) {
        case Format::Csv:
            writeCsv(out, recording);
            break;
        case Format::Npy:
            writeNpy(out, recording);
            break;
        case Format::Svg:
            writeScopeSvg(out, recording);
            break;
        case Format::Raw:
            writeRawCounts(out, recording);
            break;
        case Format::Sr:
            writeSigrokSession(out, recording);
            break;
        case Format::Wav:
            writeWav(out, recording);
            break;
    }
}

}  // namespace emulon::output
