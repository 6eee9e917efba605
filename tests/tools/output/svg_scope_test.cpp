#include "svg_scope.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "writers_fixture.h"

namespace emulon::output {
namespace {

using testing::smallRecording;

class SvgScope : public testing::WrittenFile {};

// Found by search, not std::regex: its matcher recurses once per character,
// and a wide capture's points overflow a 32-bit Windows stack.
std::vector<std::string> polylines(const std::string& svg) {
    std::vector<std::string> points;
    const std::string attribute = "points='";
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const std::size_t end = svg.find('>', at);
        const std::size_t start = svg.find(attribute, at);
        if (start == std::string::npos || start > end) continue;
        const std::size_t first = start + attribute.size();
        points.push_back(svg.substr(first, svg.find('\'', first) - first));
    }
    return points;
}

TEST_F(SvgScope, DrawsOneTracePerChannelWithinTheScreen) {
    const std::string svg = writeAndRead(writeScopeSvg, smallRecording());
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '<'), std::count(svg.begin(), svg.end(), '>'));

    const auto traces = polylines(svg);
    ASSERT_EQ(traces.size(), 2u);
    // Screen: x 40 to 840, y 50 to 690; B's full-scale counts are clipped to its edges.
    for (const auto& points : traces) {
        const std::regex pair("(-?[0-9.]+),(-?[0-9.]+)");
        int count = 0;
        for (auto it = std::sregex_iterator(points.begin(), points.end(), pair); it != std::sregex_iterator(); ++it) {
            const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
            EXPECT_GE(x, 40.0);
            EXPECT_LE(x, 840.0);
            EXPECT_GE(y, 50.0);
            EXPECT_LE(y, 690.0);
            ++count;
        }
        EXPECT_EQ(count, 3);
    }
    // B, drawn first: -F at the bottom edge, the largest count just below the top.
    EXPECT_EQ(traces[0].rfind("40.0,690.0 ", 0), 0u) << traces[0];
    EXPECT_NE(svg.find("B  500 mV/div  AC"), std::string::npos);
    EXPECT_NE(svg.find("A  250 mV/div  DC"), std::string::npos);
}

TEST_F(SvgScope, FourChannelLabelsNeverOverlapAndEachZeroLevelIsMarked) {
    Recording recording = smallRecording();
    for (const char name : {'C', 'D'}) {
        Trace more = recording.traces[1];
        more.name = name;
        more.fullScaleVolts = 20.0;
        recording.traces.push_back(more);
    }
    recording.traces[2].fullScaleVolts = 0.2;  // "50 mV/div"
    const std::string svg = writeAndRead(writeScopeSvg, recording);

    // Each text's extent on its row, at the font's 0.6 em monospace advance.
    struct Extent {
        double left, right;
        int row;
        std::string text;
    };
    std::vector<Extent> extents;
    const std::regex text("<text x='([0-9.]+)' y='([0-9]+)' fill='[^']*'( text-anchor='end')?>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), width = (*it)[4].length() * 18 * 0.6;
        const int row = std::stoi((*it)[2]);
        if (row <= 690) continue;  // the labels below the screen only
        extents.push_back((*it)[3].matched ? Extent{x - width, x, row, (*it)[4]} : Extent{x, x + width, row, (*it)[4]});
    }
    ASSERT_EQ(extents.size(), 5u) << svg;  // four channels and the timebase
    for (std::size_t i = 0; i < extents.size(); ++i) {
        EXPECT_GE(extents[i].left, 40.0) << extents[i].text;
        EXPECT_LE(extents[i].right, 840.0) << extents[i].text;
        for (std::size_t j = i + 1; j < extents.size(); ++j)
            if (extents[i].row == extents[j].row) {
                EXPECT_TRUE(extents[i].right <= extents[j].left || extents[j].right <= extents[i].left)
                    << extents[i].text << " overlaps " << extents[j].text;
            }
    }
    for (const char* marker :
         {"<title>A 0 V</title>", "<title>B 0 V</title>", "<title>C 0 V</title>", "<title>D 0 V</title>"})
        EXPECT_NE(svg.find(marker), std::string::npos) << marker;
}

TEST_F(SvgScope, WideCapturesDrawEachPixelColumnsLowestAndHighestSample) {
    Recording recording = smallRecording();
    recording.traces.resize(1);
    const std::size_t samples = 1 << 20;
    recording.times.resize(samples);
    recording.traces[0].counts.assign(samples, 0);
    for (std::size_t i = 0; i < samples; ++i) recording.times[i] = static_cast<int32_t>(i * 10);
    // One sample at each end of the scale, far inside one column.
    recording.traces[0].counts[300001] = 32767;
    recording.traces[0].counts[300003] = -32768;
    const std::string svg = writeAndRead(writeScopeSvg, recording);
    EXPECT_LT(svg.size(), 40000u);
    const auto traces = polylines(svg);
    ASSERT_EQ(traces.size(), 1u);
    const std::string& points = traces[0];
    EXPECT_EQ(std::count(points.begin(), points.end(), ','), 800 + 1);
    // The peak first, then the trough, at their own times, between the flat columns beside them.
    EXPECT_NE(points.find(" 267.0,370.0 268.9,50.0 268.9,690.0 269.0,370.0 "), std::string::npos) << points;
}

TEST_F(SvgScope, MarksTriggerLevelAndTimeOnlyWhenTriggered) {
    Recording recording = smallRecording();
    const std::string untriggered = writeAndRead(writeScopeSvg, recording);
    EXPECT_EQ(untriggered.find("Trig "), std::string::npos);
    EXPECT_EQ(untriggered.find(">T</text>"), std::string::npos);

    recording.trigger = TriggerMark{"A", 0, 0.5, false, -50};
    recording.triggerSample = 1;
    const std::string triggered = writeAndRead(writeScopeSvg, recording);
    EXPECT_NE(triggered.find("Trig A falling 500 mV, -50%"), std::string::npos);
    // Level 0.5 V of 1 V full scale: a quarter of the screen above the centre (370 - 160).
    EXPECT_NE(triggered.find("y1='210.0' x2='840.0' y2='210.0'"), std::string::npos);
    // Time 0 is the second of three samples over 30 ns: a third of the way across.
    EXPECT_NE(triggered.find(">T</text>"), std::string::npos);
    EXPECT_NE(triggered.find("<line x1='306.7'"), std::string::npos);

    // A trigger before the block: its level is drawn, its time off the screen is not.
    recording.triggerSample = -5;
    const std::string before = writeAndRead(writeScopeSvg, recording);
    EXPECT_NE(before.find("Trig A falling"), std::string::npos);
    EXPECT_EQ(before.find(">T</text>"), std::string::npos);
}

}  // namespace
}  // namespace emulon::output
