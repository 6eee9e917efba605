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
// a text is far cheaper than formatting a double. The texts live in a
// VoltsTextStore; this view of them is copied into the row loop's locals,
// where the text it writes cannot alias it.
class VoltsTexts {
public:
    // Appends a comma and the text of count i at `to` (kSlot bytes are
    // written); gives the end.
    char* append(char* to, std::size_t i) const {
        const int16_t count = counts_[i];
        const std::size_t slot = static_cast<std::size_t>(count + 32768);
        // Read before the copy, which the compiler must assume may change it.
        std::size_t length = lengths_[slot];
        if (length == 0) length = format(slot, count);
        std::memcpy(to, texts_ + slot * kSlot, kSlot);
        return to + length;
    }

    // The most one value appends (the copy is a whole slot; the comma and
    // the text, at most 25 characters, fit within it).
    static constexpr std::size_t kSlot = 32;

private:
    friend class VoltsTextStore;

    std::size_t format(std::size_t slot, int16_t count) const {
        char* text = texts_ + slot * kSlot;
        // The comma before the value comes with it. The volts as Recording::volts forms them.
        text[0] = ',';
        const double volts = count / countsPerFullScale_ * fullScaleVolts_;
        const auto result = std::to_chars(text + 1, text + kSlot, volts);
        lengths_[slot] = static_cast<unsigned char>(result.ec == std::errc() ? result.ptr - text : 0);
        if (lengths_[slot] == 0) {
            std::memcpy(text + 1, "nan", 3);
            lengths_[slot] = 4;
        }
        return lengths_[slot];
    }

    const int16_t* counts_ = nullptr;
    char* texts_ = nullptr;
    unsigned char* lengths_ = nullptr;
    double countsPerFullScale_ = 1.0;
    double fullScaleVolts_ = 1.0;
};

class VoltsTextStore {
public:
    VoltsTextStore(const Recording& recording, const Trace& trace) {
        view_.counts_ = trace.counts.data();
        view_.texts_ = texts_.get();
        view_.lengths_ = lengths_.data();
        view_.countsPerFullScale_ = recording.countsPerFullScale;
        view_.fullScaleVolts_ = trace.fullScaleVolts;
    }
    const VoltsTexts& view() const { return view_; }

private:
    std::unique_ptr<char[]> texts_{new char[65536 * VoltsTexts::kSlot]};
    std::vector<unsigned char> lengths_ = std::vector<unsigned char>(65536, 0);
    VoltsTexts view_;
};

// The texts of 0000 to 9999, four digits each.
struct TailTexts {
    TailTexts() {
        for (int value = 0; value < 10000; ++value) {
            text[value][0] = static_cast<char>('0' + value / 1000);
            text[value][1] = static_cast<char>('0' + value / 100 % 10);
            text[value][2] = static_cast<char>('0' + value / 10 % 10);
            text[value][3] = static_cast<char>('0' + value % 10);
        }
    }
    char text[10000][4];
};

// The decimal text of the row's time, kept in place: times mostly rise by
// the same few units, so the last four digits are rewritten from a table
// while the rest stay, and only a carry past them, a time that falls, or
// one below 1000 (negative ones included) is formed anew. The row loop
// holds the state in locals, where the text it writes cannot alias them.
struct TimeText {
    static constexpr std::size_t kSlot = 24;  // a long long has at most 20 characters
    static constexpr int kTailDigits = 4;
    static constexpr int kTailSpan = 10000;
    static constexpr long long kHighestStepped = 1LL << 62;

    // Appends the text of `time` at `to` (kSlot bytes are written); gives the end.
    static char* append(char* to, long long time, char* digits, int& length, int& tail, long long& last,
                        const TailTexts& tails) {
        // Unsigned, so that a difference past the range of a long long wraps
        // instead of being undefined: a falling time gives a step far above
        // any tail's room, since the last time stays below 2^62 + kTailSpan.
        const unsigned long long step = static_cast<unsigned long long>(time) - static_cast<unsigned long long>(last);
        if (step < static_cast<unsigned long long>(kTailSpan - tail)) {
            tail += static_cast<int>(step);
            std::memcpy(digits + length - kTailDigits, tails.text[tail], kTailDigits);
        } else {
            length = static_cast<int>(std::to_chars(digits, digits + kSlot, time).ptr - digits);
            // No tail to step below four digits, nor from 2^62 on: every step
            // then formats anew. A tail steps less than kTailSpan before it
            // carries, and the carry formats anew.
            const bool steps = time >= kTailSpan / 10 && time < kHighestStepped;
            tail = steps ? static_cast<int>(time % kTailSpan) : kTailSpan;
        }
        last = time;
        std::memcpy(to, digits, kSlot);
        return to + length;
    }
};

const TailTexts& tailTexts() {
    static const TailTexts texts;
    return texts;
}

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

namespace {

// The rows of `samples` samples of kTraces traces, each time from timeOf(i),
// written in blocks to `out` through `block`.
// Texts is a std::array of kTraces views (held in the loop's registers) or,
// for any other count, a vector of them.
template <typename Texts, typename TimeOf>
void writeRows(std::ostream& out, Texts texts, TimeOf timeOf, std::size_t samples, char* block) {
    const TailTexts& tails = tailTexts();
    char digits[TimeText::kSlot] = {};
    int length = 0;
    int tail = TimeText::kTailSpan;
    long long last = 0;
    char* at = block;
    for (std::size_t i = 0; i < samples; ++i) {
        // Numbers through to_chars, as the stream's locale might group digits or use ','.
        at = TimeText::append(at, timeOf(i), digits, length, tail, last, tails);
        for (std::size_t t = 0; t < texts.size(); ++t) at = texts[t].append(at, i);
        *at++ = '\n';
        if (static_cast<std::size_t>(at - block) >= kBlockBytes) {
            out.write(block, at - block);
            at = block;
        }
    }
    out.write(block, at - block);
}

template <typename TimeOf>
void writeRowsOf(std::ostream& out, const std::vector<VoltsTextStore>& stores, TimeOf timeOf, std::size_t samples,
                 char* block) {
    const auto viewsOf = [&stores](auto views) {
        for (std::size_t t = 0; t < views.size(); ++t) views[t] = stores[t].view();
        return views;
    };
    switch (stores.size()) {
        case 1:
            return writeRows(out, viewsOf(std::array<VoltsTexts, 1>{}), timeOf, samples, block);
        case 2:
            return writeRows(out, viewsOf(std::array<VoltsTexts, 2>{}), timeOf, samples, block);
        case 3:
            return writeRows(out, viewsOf(std::array<VoltsTexts, 3>{}), timeOf, samples, block);
        case 4:
            return writeRows(out, viewsOf(std::array<VoltsTexts, 4>{}), timeOf, samples, block);
        default:
            return writeRows(out, viewsOf(std::vector<VoltsTexts>(stores.size())), timeOf, samples, block);
    }
}

}  // namespace

void writeCsvRows(std::ostream& out, const Recording& recording) {
    std::vector<VoltsTextStore> stores;
    stores.reserve(recording.traces.size());
    for (const Trace& trace : recording.traces) stores.emplace_back(recording, trace);
    // A row: the time, each value with its comma, the newline (each as much
    // as its copy writes).
    const std::size_t rowBytes = TimeText::kSlot + recording.traces.size() * VoltsTexts::kSlot + 1;
    std::vector<char> block(kBlockBytes + rowBytes);
    const std::size_t samples = recording.sampleCount();
    if (recording.blockTimes) {
        const BlockTimes times = *recording.blockTimes;
        writeRowsOf(out, stores, [times](std::size_t i) { return times.at(i); }, samples, block.data());
    } else {
        const int64_t* times = recording.times.data();
        writeRowsOf(out, stores, [times](std::size_t i) { return static_cast<long long>(times[i]); }, samples,
                    block.data());
    }
}

}  // namespace emulon::output
