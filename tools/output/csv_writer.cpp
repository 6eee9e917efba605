#include "csv_writer.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>


namespace emulon::output {

namespace {

// The text of a channel's voltage for each count, formatted the first time
// the count occurs: a trace has at most 65,536 distinct values, and copying
// a text is far cheaper than formatting a double.
class VoltsTexts {
public:
    VoltsTexts(const Recording& recording, const Trace& trace) : recording_(recording), trace_(trace) {}

    // Appends the text of counts[i] at `to`; gives the end.
    char* append(char* to, std::size_t i) {
        const int16_t count = trace_.counts[i];
        const std::size_t slot = static_cast<std::size_t>(count + 32768);
        char* text = texts_.get() + slot * kSlot;
        if (lengths_[slot] == 0) {
            const auto result = std::to_chars(text, text + kSlot, recording_.volts(trace_, i));
            lengths_[slot] = static_cast<unsigned char>(result.ec == std::errc() ? result.ptr - text : 0);
            if (lengths_[slot] == 0) {
                std::memcpy(text, "nan", 3);
                lengths_[slot] = 3;
            }
        }
        std::memcpy(to, text, kSlot);
        return to + lengths_[slot];
    }

    // The most one value appends (the copy is a whole slot, the text at most that).
    static constexpr std::size_t kSlot = 32;

private:
    const Recording& recording_;
    const Trace& trace_;
    std::unique_ptr<char[]> texts_{new char[65536 * kSlot]};
    std::vector<unsigned char> lengths_ = std::vector<unsigned char>(65536, 0);
};

// Text goes out in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 1 << 16;

}  // namespace

void writeCsv(std::ostream& out, const Recording& recording) {
    writeCsvHeader(out, recording);
    writeCsvRows(out, recording);
}

void writeCsvHeader(std::ostream& out, const Recording& recording) {
    out << "time_" << recording.timeUnit;
    for (const Trace& trace : recording.traces) out << ',' << trace.name << "_V";
    out << '\n';
}

void writeCsvRows(std::ostream& out, const Recording& recording) {
    std::vector<VoltsTexts> texts;
    texts.reserve(recording.traces.size());
    for (const Trace& trace : recording.traces) texts.emplace_back(recording, trace);
    // A row: the time (at most 20 characters), each value with its comma, the newline.
    const std::size_t rowBytes = 20 + recording.traces.size() * (1 + VoltsTexts::kSlot) + 1;
    std::vector<char> block(kBlockBytes + rowBytes);
    char* const begin = block.data();
    char* at = begin;
    const std::size_t samples = recording.sampleCount();
    for (std::size_t i = 0; i < samples; ++i) {
        // Numbers through to_chars, as the stream's locale might group digits or use ','.
        at = std::to_chars(at, at + 20, recording.time(i)).ptr;
        for (VoltsTexts& trace : texts) {
            *at++ = ',';
            at = trace.append(at, i);
        }
        *at++ = '\n';
        if (static_cast<std::size_t>(at - begin) >= kBlockBytes) {
            out.write(begin, at - begin);
            at = begin;
        }
    }
    out.write(begin, at - begin);
}

}  // namespace emulon::output
