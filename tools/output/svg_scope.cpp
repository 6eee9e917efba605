/*
 * Draws a recording as an oscilloscope screen in SVG: a grid, one line per channel, the trigger, 0
 * V markers and labels. Two mappings carry the drawing, seconds to pixels across and volts to
 * pixels down; the time scale is fixed once, when the drawing object is built. Long traces are
 * reduced to the extremes of each pixel column, which bounds the points written however many
 * samples there are. Elements are streamed out in painting order, so the order of the calls
 * decides what covers what.
 */
#include "svg_scope.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "number_text.h"

namespace emulon::output {

namespace {

// All sizes are in pixels and follow from these: the screen is 800 by 640, and the whole picture
// with its margins and label rows 880 by 774.
constexpr int kDivPx = 80;
constexpr int kXDivs = 10;
constexpr int kYDivs = 8;
constexpr int kLeft = 40;
constexpr int kTop = 50;
constexpr int kWidth = kDivPx * kXDivs;
constexpr int kHeight = kDivPx * kYDivs;
constexpr int kSvgWidth = kLeft * 2 + kWidth;
// Two rows of channel labels below the screen.
constexpr int kLabelRow = 30;
constexpr int kLabelRowHeight = 24;
constexpr int kSvgHeight = kTop + kHeight + kLabelRow + kLabelRowHeight + 30;
// Monospace glyphs of the 18 px font are 0.6 em wide; labels are laid out by it.
constexpr double kGlyphPx = 18 * 0.6;
// Up to two points per pixel column: longer traces are drawn as their envelope.
constexpr std::size_t kEnvelopePoints = 2 * kWidth;
constexpr const char* kMicro = "\xC2\xB5";
constexpr const char* kTriggerColour = "#ff7030";
// Channel colours in channel order, as scope screens commonly use them.
constexpr const char* kTraceColours[] = {"#f0e040", "#40d0f0", "#f05060", "#60e060"};

// A fifth trace starts the colours again. The index must not be negative, so trigger() checks for
// -1 before it asks.
const char* colourOf(int trace) { return kTraceColours[trace % 4]; }

// One decimal is finer than a screen pixel; to_chars keeps '.' in any locale.
std::string coordinate(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

class Screen {
public:
    Screen(std::ostream& out, const Recording& recording) : out_(out), recording_(recording) {
        const std::size_t n = recording.sampleCount();
        start_ = n > 0 ? recording.seconds(0) : 0.0;
        // Counts one interval per sample, so the last sample sits one interval short of the right
        // edge: 1000 samples of 1 us span 1 ms.
        span_ = static_cast<double>(n) * recording.intervalSeconds;
        // Without an interval the times themselves give the span, and the last sample lands on the
        // right edge.
        if (span_ <= 0.0 && n > 1) span_ = recording.seconds(n - 1) - start_;
        // x() divides by the span, so an empty or single-sample recording still needs a positive
        // one.
        if (span_ <= 0.0) span_ = 1.0;
    }

    // SVG paints later elements over earlier ones: the grid must come first, and the trigger lines
    // lie over the traces.
    void draw() {
        out_ << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kSvgWidth << "' height='" << kSvgHeight
             << "' font-family='monospace' font-size='18'>\n<rect width='100%' height='100%' fill='#181818'/>\n";
        graticule();
        // Channel A drawn last, on top.
        for (int t = static_cast<int>(recording_.traces.size()) - 1; t >= 0; --t) trace(t);
        trigger();
        zeroMarkers();
        labels();
        out_ << "</svg>\n";
    }

private:
    double x(double seconds) const { return kLeft + (seconds - start_) / span_ * kWidth; }

    // The centre line is 0 V; -F to +F spans the eight vertical divisions.
    static double y(double volts, double fullScale) {
        // On a 2 V range, 1 V gives 50 + 320 - 160 = 210. A value beyond full scale stays on the
        // screen's edge: -3 V would give 850 and is held at 690.
        const double value = kTop + kHeight / 2.0 - volts / fullScale * (kHeight / 2.0);
        return std::clamp(value, static_cast<double>(kTop), static_cast<double>(kTop + kHeight));
    }

    // The text in extra goes in as it stands after the stroke attribute, so it must begin with a
    // space.
    void line(double x1, double y1, double x2, double y2, const char* stroke, const char* extra = "") {
        out_ << "<line x1='" << coordinate(x1) << "' y1='" << coordinate(y1) << "' x2='" << coordinate(x2) << "' y2='"
             << coordinate(y2) << "' stroke='" << stroke << "'" << extra << "/>\n";
    }

    void graticule() {
        out_ << "<rect x='" << kLeft << "' y='" << kTop << "' width='" << kWidth << "' height='" << kHeight
             << "' fill='#050a05' stroke='#707070' stroke-width='2'/>\n";
        for (int i = 1; i < kXDivs; ++i) line(kLeft + i * kDivPx, kTop, kLeft + i * kDivPx, kTop + kHeight, "#3a3a3a");
        for (int i = 1; i < kYDivs; ++i) line(kLeft, kTop + i * kDivPx, kLeft + kWidth, kTop + i * kDivPx, "#3a3a3a");
        // Minor ticks on the centre axes, five per division.
        const int midY = kTop + kHeight / 2, midX = kLeft + kWidth / 2;
        for (int i = 1; i < kXDivs * 5; ++i) {
            // Multiplying before dividing keeps the ticks exact: 16 px apart, with every fifth one
            // on a division line.
            const int tickX = kLeft + i * kDivPx / 5;
            line(tickX, midY - 4, tickX, midY + 4, "#606060");
        }
        for (int i = 1; i < kYDivs * 5; ++i) {
            const int tickY = kTop + i * kDivPx / 5;
            line(midX - 4, tickY, midX + 4, tickY, "#606060");
        }
    }

    void trace(int index) {
        const Trace& channel = recording_.traces[static_cast<std::size_t>(index)];
        // This is the first trace's length, so every other trace must hold at least as many
        // counts.
        const std::size_t n = recording_.sampleCount();
        if (n == 0) return;
        out_ << "<polyline fill='none' stroke='" << colourOf(index) << "' stroke-width='1.5' points='";
        bool first = true;
        // The captures are references, so the copy that envelope() receives still shares the flag
        // that puts spaces between points.
        const auto point = [&](std::size_t i) {
            out_ << (first ? "" : " ") << coordinate(x(recording_.seconds(i))) << ','
                 << coordinate(y(recording_.volts(channel, i), channel.fullScaleVolts));
            first = false;
        };
        if (n <= kEnvelopePoints) {
            for (std::size_t i = 0; i < n; ++i) point(i);
        } else {
            envelope(channel, point);
        }
        out_ << "'/>\n";
    }

    // More samples than pixel columns: per column its lowest and highest
    // sample, in the order they came, which draws what the screen would show.
    template <typename Point>
    void envelope(const Trace& channel, Point point) const {
        // Raw counts are compared rather than volts, as one scale applies to the whole trace and
        // keeps their order.
        const std::size_t n = recording_.sampleCount();
        const int16_t* counts = channel.counts.data();
        std::size_t begin = 0;
        for (std::size_t column = 0; column < static_cast<std::size_t>(kWidth); ++column) {
            // Computed from the column number rather than by adding a fixed width, so the
            // remainder is spread and the last column ends exactly at n. With 2000 samples the
            // columns end at 2, 5, 7, 10 and so on.
            const std::size_t end = (column + 1) * n / kWidth;
            if (end <= begin) continue;
            std::size_t low = begin, high = begin;
            for (std::size_t i = begin + 1; i < end; ++i) {
                if (counts[i] < counts[low]) low = i;
                if (counts[i] > counts[high]) high = i;
            }
            point(std::min(low, high));
            // A column whose samples are all equal gives a single point.
            if (low != high) point(std::max(low, high));
            begin = end;
        }
    }

    void trigger() {
        if (!recording_.trigger) return;
        const TriggerMark& mark = *recording_.trigger;
        // An external trigger has no trace and so no level line, but its position is still marked
        // below.
        if (mark.trace >= 0) {
            const Trace& source = recording_.traces[static_cast<std::size_t>(mark.trace)];
            const double level = y(mark.levelVolts, source.fullScaleVolts);
            const char* colour = colourOf(mark.trace);
            line(kLeft, level, kLeft + kWidth, level, colour, " stroke-dasharray='8,6' opacity='0.8'");
            // A triangle in the right margin, its tip towards the screen at the height of the
            // level line.
            out_ << "<polygon points='" << kLeft + kWidth + 2 << ',' << coordinate(level) << ' ' << kLeft + kWidth + 14
                 << ',' << coordinate(level - 7) << ' ' << kLeft + kWidth + 14 << ',' << coordinate(level + 7)
                 << "' fill='" << colour << "'/>\n";
        }
        // A trigger before or after the block has no place on the screen.
        const auto index = recording_.triggerIndex();
        // An index equal to the sample count is let through: a delay of -100% puts the trigger
        // exactly on the right edge.
        if (!index || *index < 0 || *index > static_cast<long long>(recording_.sampleCount())) return;
        // Times are counted from the trigger, so it lies at time 0.
        const double at = x(0.0);
        line(at, kTop, at, kTop + kHeight, kTriggerColour, " stroke-dasharray='3,5'");
        out_ << "<polygon points='" << coordinate(at - 8) << ',' << kTop - 14 << ' ' << coordinate(at + 8) << ','
             << kTop - 14 << ' ' << coordinate(at) << ',' << kTop - 2 << "' fill='" << kTriggerColour << "'/>\n";
        out_ << "<text x='" << coordinate(at) << "' y='" << kTop - 18 << "' fill='" << kTriggerColour
             << "' text-anchor='middle'>T</text>\n";
    }

    // 0 V is the centre line on every range: one marker per channel, side by
    // side in the left margin, in the channel's colour.
    void zeroMarkers() {
        const double centre = kTop + kHeight / 2.0;
        const int n = static_cast<int>(recording_.traces.size());
        for (int t = 0; t < n; ++t) {
            // The last channel's tip is at 38 and each earlier one 9 px further left, which leaves
            // 1 px between markers 8 px wide. Four channels have their tips at 11, 20, 29 and 38.
            const double right = kLeft - 2 - (n - 1 - t) * 9;
            out_ << "<polygon points='" << coordinate(right) << ',' << coordinate(centre) << ' '
                 << coordinate(right - 8) << ',' << coordinate(centre - 5) << ' ' << coordinate(right - 8) << ','
                 << coordinate(centre + 5) << "' fill='" << colourOf(t) << "'><title>"
                 << recording_.traces[static_cast<std::size_t>(t)].name << " 0 V</title></polygon>\n";
        }
    }

    void labels() {
        out_ << "<text x='" << kLeft << "' y='" << kTop - 18 << "' fill='#d0d0d0'>Emulon " << recording_.model
             << "</text>\n";
        if (recording_.trigger) {
            const TriggerMark& mark = *recording_.trigger;
            out_ << "<text x='" << kLeft + kWidth << "' y='" << kTop - 18 << "' fill='#d0d0d0' text-anchor='end'>Trig "
                 << mark.source << ' ' << (mark.rising ? "rising " : "falling ") << voltsText(mark.levelVolts) << ", "
                 << mark.delayPercent << "%</text>\n";
        }
        const int row = kTop + kHeight + kLabelRow;
        const std::string timebase = secondsText(span_ / kXDivs, kMicro) + "/div";
        // Each label takes its own width and a gap of two glyphs; one that
        // would reach the timebase label starts the second row.
        const double rowEnd = kLeft + kWidth - (static_cast<double>(timebase.size()) + 2) * kGlyphPx;
        // From here on, x and y are the position of the next label and hide the member functions
        // of the same names.
        double x = kLeft;
        int y = row;
        for (std::size_t t = 0; t < recording_.traces.size(); ++t) {
            const Trace& channel = recording_.traces[t];
            const std::string text = std::string(1, channel.name) + "  " +
                                     voltsText(channel.fullScaleVolts * 2.0 / kYDivs) + "/div  " +
                                     (channel.dcCoupled ? "DC" : "AC");
            const double width = static_cast<double>(text.size()) * kGlyphPx;
            // The first label of a row never moves on, however wide it is. Only the first row
            // shares its space with the timebase. "A  500 mV/div  DC" takes 183.6 px and a gap of
            // 21.6, so three such labels fit before 699.6 and a fourth starts the second row.
            if (x > kLeft && x + width > (y == row ? rowEnd : kLeft + kWidth)) {
                x = kLeft;
                y += kLabelRowHeight;
            }
            out_ << "<text x='" << coordinate(x) << "' y='" << y << "' fill='" << colourOf(static_cast<int>(t)) << "'>"
                 << text << "</text>\n";
            x += width + 2 * kGlyphPx;
        }
        out_ << "<text x='" << kLeft + kWidth << "' y='" << row << "' fill='#ffffff' text-anchor='end'>" << timebase
             << "</text>\n";
    }

    std::ostream& out_;
    // Held by reference, like the stream: both must outlive the drawing object, which lasts for
    // one call of writeScopeSvg.
    const Recording& recording_;
    // Seconds from the trigger to the left edge, negative when the block begins before the
    // trigger.
    double start_ = 0.0;
    double span_ = 1.0;
};

}  // namespace

void writeScopeSvg(std::ostream& out, const Recording& recording) { Screen(out, recording).draw(); }

}  // namespace emulon::output
