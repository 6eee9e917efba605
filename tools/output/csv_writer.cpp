#include "csv_writer.h"

#include "number_text.h"

namespace emulon::output {

void writeCsv(std::ostream& out, const Recording& recording) {
    out << "time_" << recording.timeUnit;
    for (const Trace& trace : recording.traces) out << ',' << trace.name << "_V";
    out << '\n';
    for (std::size_t i = 0; i < recording.sampleCount(); ++i) {
        // Numbers through to_chars, as the stream's locale might group digits or use ','.
        out << integerText(recording.times[i]);
        for (const Trace& trace : recording.traces) out << ',' << shortestText(recording.volts(trace, i));
        out << '\n';
    }
}

}  // namespace emulon::output
