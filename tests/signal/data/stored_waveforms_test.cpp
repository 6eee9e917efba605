/*
 * Checks the four recorded waveform tables from several sides: the lookup from wave type to table,
 * exact readings at chosen entries, extremes, converter levels, float means, and the shape and
 * timing of the recorded events. The tests share no changing state, so they can run in any order;
 * they read the tables through a raw pointer or through a copied vector. Entry numbers count from
 * 0 and values are whole millivolts. Event positions are repeated in several tests, so moving an
 * event in a table means changing the reading rows, windows, event spans and spike or pause lists
 * together.
 */
#include "signal/data/stored_waveforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "signal/wave_type.h"

namespace emulon {
namespace {

constexpr int kN = kStoredWaveformLength;

// The wave type that replays table 1..4.
constexpr int32_t waveTypeOf(int n) { return WaveStored1 + n - 1; }

// Table 1..4 as a vector, so that out-of-range reads fail loudly.
std::vector<int32_t> table(int n) {
    const int32_t* t = storedWaveform(waveTypeOf(n));
    if (t == nullptr) return {};
    return std::vector<int32_t>(t, t + kN);
}

// Entry i of table 1..4 as seen through the public accessor.
int32_t at(int n, int i) { return storedWaveform(waveTypeOf(n))[i]; }

// Collecting the addresses in a set shows whether two wave types share a table: a shared one would
// leave fewer distinct pointers than kStoredWaveCount.
TEST(StoredWaveformsTest, StoredWaveTypesSelectDistinctTables) {
    std::set<const int32_t*> seen;
    for (int32_t waveType = WaveStored1; waveType <= WaveStored4; ++waveType) {
        const int32_t* t = storedWaveform(waveType);
        ASSERT_NE(t, nullptr) << "wave type " << waveType;
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kStoredWaveCount));
    // The rejected values include one below zero, the generated waves and the first number past
    // the last stored type, so an off-by-one in the lookup's upper bound shows up here.
    for (int32_t waveType :
         {-1, int32_t{WaveSine}, int32_t{WaveSquare}, int32_t{WaveRampDown}, WaveStored4 + 1, 1000}) {
        EXPECT_EQ(storedWaveform(waveType), nullptr) << "wave type " << waveType;
    }
}

// A run of consecutive entries, where values[j] is expected at entry first + j.
struct Row {
    int table;
    int first;
    std::vector<int32_t> values;
};

TEST(StoredWaveformsTest, KnownReadingsAreExact) {
    // Several rows pin entries that the extremes test also relies on. The table 2 row from 5290
    // puts 108 at 5293, and the table 4 row from 32676 puts -686 at 32678.
    const Row rows[] = {
        {1, 0, {702, 709, 684, 678, 696}},
        {1, 4930, {684, 696, -17, 26, 7}},
        {1, 5383, {7, 808, 2794, 2813, 2813}},
        {1, 29781, {2813, 2813, 2813}},
        {2, 0, {10, 11, 11, 11, 10}},
        {2, 5290, {105, 107, 107, 108, 106, 105}},
        {2, 5384, {106, 90, 69, 58, 48, 41}},
        {2, 29629, {108}},
        {3, 0, {708, 698, 696, 703, 713}},
        {3, 1368, {726, 708, 366, 364, 376}},
        {3, 2199, {435, 12000, 12000, 1095}},
        {3, 14409, {12000, 12000, 12000, 12000}},
        {3, 26582, {12000, 12000}},
        {3, 38782, {12000, 12000}},
        {3, 32679, {49}},
        {4, 0, {1223, 1244, 1287, 1308, 1350}},
        {4, 8010, {3579, 3601, 3728, 3601}},
        {4, 32676, {204, 98, -686, -50, -92}},
    };
    for (const Row& r : rows) {
        std::vector<int32_t> actual;
        // at() indexes the raw table without a bounds check, so a row must end before entry kN.
        // Collecting the run first lets a failure print all of its values together.
        for (size_t j = 0; j < r.values.size(); ++j) actual.push_back(at(r.table, r.first + static_cast<int>(j)));
        EXPECT_EQ(actual, r.values) << "table " << r.table << " from entry " << r.first;
    }
}

struct Extremes {
    int table;
    int32_t min;
    std::vector<int> minAt;  // every entry holding the minimum, or just the first
    // When true, minAt must equal the full list of entries holding the minimum. When false, only
    // its first element is compared, and an empty minAt means that the position isn't checked at
    // all, as for table 2.
    bool allMinListed;
    int32_t max;
    std::vector<int> maxAt;
    bool allMaxListed;
};

// The result is in ascending order, so it can be compared directly with a sorted list and its
// front is the first occurrence. The vector must hold kN entries.
std::vector<int> entriesEqualTo(const std::vector<int32_t>& t, int32_t v) {
    std::vector<int> at;
    for (int i = 0; i < kN; ++i) {
        if (t[i] == v) at.push_back(i);
    }
    return at;
}

TEST(StoredWaveformsTest, RangeAndWhereTheExtremesOccur) {
    const Extremes cases[] = {
        {1, -17, {4932}, false, 2813, {5386, 5387, 29781, 29782, 29783}, true},
        {2, 6, {}, false, 108, {5293, 29629}, true},
        {3, 49, {32679}, true, 12000, {2200, 2201, 14409, 14410, 14411, 14412, 26582, 26583, 38782, 38783}, true},
        {4, -686, {32678}, true, 3728, {8012}, true},
    };
    for (const Extremes& c : cases) {
        const std::vector<int32_t> t = table(c.table);
        EXPECT_EQ(*std::min_element(t.begin(), t.end()), c.min) << "table " << c.table;
        EXPECT_EQ(*std::max_element(t.begin(), t.end()), c.max) << "table " << c.table;
        const std::vector<int> minAt = entriesEqualTo(t, c.min);
        const std::vector<int> maxAt = entriesEqualTo(t, c.max);
        if (c.allMinListed) {
            EXPECT_EQ(minAt, c.minAt) << "table " << c.table;
        } else if (!c.minAt.empty()) {
            // Guards the front() call below, which is undefined on an empty vector.
            ASSERT_FALSE(minAt.empty());
            EXPECT_EQ(minAt.front(), c.minAt.front()) << "table " << c.table;
        }
        if (c.allMaxListed) {
            EXPECT_EQ(maxAt, c.maxAt) << "table " << c.table;
        }
    }
}

// The recorder's converter levels: level(k) = offset + step*k + bow*k^2 in
// nanovolts, stored rounded to the millivolt (halves up).
struct Converter {
    int table;
    int64_t offsetNv;
    int64_t stepNv;
    int64_t bowNv;
    int32_t smallStepMv;  // adjacent levels differ by this or one more
};

// Rebuilds the set of levels a converter can produce, checks that their spacing is plausible, then
// requires each table entry to be one of them. For table 2 each whole millivolt from -400 to 5000
// is a level, so there the last part only limits the range.
TEST(StoredWaveformsTest, EveryValueIsAConverterLevel) {
    const Converter cases[] = {
        {1, 1162245, 6206141, 0, 6},      // about 6.25 mV
        {2, 0, 1000000, 0, 1},            // 1 mV
        {3, 1547958, 2479452, 0, 2},      // about 2.5 mV
        {4, 13580000, 21210200, 91, 21},  // about 21.2 mV, slightly bowed
    };
    for (const Converter& c : cases) {
        std::set<int32_t> levels;
        int32_t previous = 0;
        // The range of k must reach past both extremes of each table. Table 3 needs the most: k =
        // 5000 gives about 12399 mV, just above its maximum of 12000.
        for (int64_t k = -400; k <= 5000; ++k) {
            const int64_t nv = c.offsetNv + c.stepNv * k + c.bowNv * k * k;
            // Adding half a millivolt and then rounding down gives halves-up rounding. Integer
            // division truncates toward zero, so negative sums need the adjusted form. For table 1
            // and k = -3, nv is -17456178 and rounded is -16956178; the adjusted division gives
            // -17, the table's minimum, where plain division would give -16.
            const int64_t rounded = nv + 500000;
            const int32_t mv =
                static_cast<int32_t>(rounded >= 0 ? rounded / 1000000 : -((-rounded + 999999) / 1000000));
            // The first k has no predecessor to measure from. The spacing check stops at 12000 mV
            // because the bow keeps widening table 4's steps: near k = 5000 they are about 22.12
            // mV, which rounds to 22 or 23 and would no longer fit 21 or 22.
            if (k > -400 && mv <= 12000) {
                const int32_t step = mv - previous;
                // A fractional step rounds to one of two neighbouring whole steps, such as 6 or 7
                // for 6.206 mV. The 1 mV converter has no fraction, so only a step of exactly 1 is
                // accepted for it.
                ASSERT_TRUE(step == c.smallStepMv || (c.smallStepMv > 1 && step == c.smallStepMv + 1))
                    << "table " << c.table << " step " << step << " at " << mv;
            }
            previous = mv;
            levels.insert(mv);
        }
        const std::vector<int32_t> t = table(c.table);
        int offGrid = 0;
        for (int i = 0; i < kN; ++i) {
            // The increment runs only for entries off the grid, so offGrid counts them all while
            // just the first five are reported one by one.
            if (levels.count(t[i]) == 0 && offGrid++ < 5) {
                ADD_FAILURE() << "table " << c.table << " entry " << i << " = " << t[i] << " is not a level";
            }
        }
        EXPECT_EQ(offGrid, 0) << "table " << c.table;
    }
}

// An expected mean in two forms: the exact bit pattern of the float, and the text it gives when
// printed to seven significant digits.
struct Mean {
    int table;
    uint32_t bits;
    const char* sevenDigits;
};

// Comparing bit patterns catches a difference in the last place and makes a failure show the raw
// bits. memcpy reads them without breaking the aliasing rules.
uint32_t bitsOf(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// 695.1000f and 12.15019f themselves are out of reach: no integer sum of
// 48837 entries maps onto them, so tables 1 and 2 are tuned to the nearest
// reachable means, which still read the same to seven digits.
TEST(StoredWaveformsTest, MeansMatchBitForBit) {
    const Mean cases[] = {
        {1, 0x442dc667u, "695.1000"},  // 695.100037
        {2, 0x41426731u, "12.15019"},  // 12.1501932
        {3, 0x442f9c57u, "702.4428"},  // == 702.4428f
        {4, 0x44e3668fu, "1819.205"},  // == 1819.205f
    };
    for (const Mean& c : cases) {
        const float mean = tableMean(storedWaveform(waveTypeOf(c.table)), kN);
        EXPECT_EQ(bitsOf(mean), c.bits) << "table " << c.table << " mean " << mean;
        char text[32];
        // The # flag keeps trailing zeros, so 695.100037 prints as 695.1000 and not as 695.1.
        std::snprintf(text, sizeof text, "%#.7g", static_cast<double>(mean));
        EXPECT_STREQ(text, c.sevenDigits) << "table " << c.table;
    }
    // Ties the hexadecimal patterns of tables 3 and 4 to the decimal literals: these two means are
    // the very floats the compiler makes from 702.4428f and 1819.205f.
    EXPECT_EQ(bitsOf(tableMean(storedWaveform(WaveStored3), kN)), bitsOf(702.4428f));
    EXPECT_EQ(bitsOf(tableMean(storedWaveform(WaveStored4), kN)), bitsOf(1819.205f));
}

TEST(StoredWaveformsTest, MeanRoundsTheExactSumToFloatBeforeDividing) {
    // Summed in float, 2^24 + 1 + 1 would stay at 2^24; the exact sum is a float.
    const int32_t nearFloatLimit[] = {16777216, 1, 1};
    EXPECT_EQ(tableMean(nearFloatLimit, 3), static_cast<float>(16777218.0 / 3));
    // 2^24 + 5 is not a float: it rounds to 2^24 + 4 before the division,
    // which gives 5592406.5f where the exact quotient would give 5592407.0f.
    const int32_t odd[] = {16777216, 2, 3};
    // The rounded sum 16777220 divided by 3 is 5592406.67. Floats of this size are 0.5 apart, so
    // the nearest one is 5592406.5.
    EXPECT_EQ(tableMean(odd, 3), 5592406.5f);
    // The sum leaves the int32 range.
    const int32_t huge[] = {2147483647, 2147483647, -5};
    // The two entries add up to 4294967294, which rounds to 4294967296 as a float; half of that is
    // 2147483648. A 32-bit sum would wrap to -2 and give -1.
    EXPECT_EQ(tableMean(huge, 2), 2147483648.0f);
    const int32_t negative[] = {-7, -8};
    EXPECT_EQ(tableMean(negative, 2), -7.5f);
    // Only `count` entries take part.
    EXPECT_EQ(tableMean(huge, 1), 2147483648.0f);
    // An empty or null table has a mean of zero, so neither a division by zero nor a null read
    // takes place.
    EXPECT_EQ(tableMean(negative, 0), 0.0f);
    EXPECT_EQ(tableMean(nullptr, 5), 0.0f);
}

// All (or, for `some`, at least one) entries in [first, last] lie in [lo, hi].
struct Window {
    // Both ends of the entry range and of the value range are inclusive, so first == last tests a
    // single entry.
    int table;
    int first;
    int last;
    int32_t lo;
    int32_t hi;
    bool some;
    const char* what;
};

// The second signal period repeats the first about 24400 entries later, which is why many windows
// come in pairs: table 1 drops at entry 4932 and again at 29330, 24398 entries on. Table 3 has its
// step twice in each period, so that event is listed four times.
TEST(StoredWaveformsTest, EventsHaveTheirShapeInBothSignalPeriods) {
    const Window windows[] = {
        // Table 1: drop to 0 V within one entry, hold there, jump to 2.8 V.
        {1, 4900, 4931, 650, 760, false, "resting before the drop"},
        {1, 4932, 5383, -17, 26, false, "near 0 V after the drop"},
        {1, 29300, 29329, 650, 760, false, "resting before the drop"},
        {1, 29330, 29778, -17, 26, false, "near 0 V after the drop"},
        {1, 29779, 29779, 700, 900, false, "on the way up"},
        {1, 5385, 5404, 2700, 2813, false, "pulse top"},
        {1, 29780, 29799, 2700, 2813, false, "pulse top"},
        {1, 5412, 5412, 1750, 1950, false, "8 entries after the pulse top"},
        {1, 29807, 29807, 1750, 1950, false, "8 entries after the pulse top"},
        {1, 5413, 5440, 1250, 1350, true, "decaying through 1.3 V"},
        {1, 29808, 29840, 1250, 1350, true, "decaying through 1.3 V"},
        {1, 5490, 5510, 735, 900, true, "still decaying"},
        {1, 5527, 5827, 670, 750, false, "back at rest"},
        {1, 29947, 30247, 670, 750, false, "back at rest"},
        // Table 2: ramp, hold, steep fall.
        {2, 4900, 4939, 7, 14, false, "resting before the ramp"},
        {2, 4940, 4942, 14, 20, false, "ramp start"},
        {2, 5060, 5070, 55, 70, false, "ramp middle"},
        {2, 5185, 5195, 100, 108, false, "ramp end"},
        {2, 5200, 5384, 103, 108, false, "hold"},
        {2, 5385, 5385, 85, 95, false, "fall starts"},
        {2, 5400, 5405, 5, 11, false, "fallen to about 8 mV"},
        {2, 29300, 29339, 7, 14, false, "resting before the ramp"},
        {2, 29340, 29342, 14, 20, false, "ramp start"},
        {2, 29460, 29470, 55, 70, false, "ramp middle"},
        {2, 29600, 29779, 103, 108, false, "hold"},
        {2, 29780, 29780, 85, 95, false, "fall starts"},
        {2, 29795, 29800, 5, 11, false, "fallen to about 8 mV"},
        {2, 5600, 6000, 7, 14, false, "rest resumed"},
        {2, 30000, 30400, 7, 14, false, "rest resumed"},
        // Table 3: step down, clipped spike, ringing, back to rest.
        {3, 1360, 1369, 650, 760, false, "resting before the step"},
        {3, 1371, 2195, 340, 420, false, "stepped down"},
        {3, 13582, 14404, 340, 420, false, "stepped down"},
        {3, 25758, 26577, 340, 420, false, "stepped down"},
        {3, 37955, 38777, 340, 420, false, "stepped down"},
        {3, 2202, 2502, 1000, 1700, false, "ringing above 1 V"},
        {3, 14413, 14713, 1000, 1700, false, "ringing above 1 V"},
        {3, 26584, 26884, 1000, 1700, false, "ringing above 1 V"},
        {3, 38784, 39084, 1000, 1700, false, "ringing above 1 V"},
        {3, 2202, 2260, 1550, 1700, true, "ringing swing"},
        {3, 2614, 2914, 660, 760, false, "back at rest"},
        {3, 14826, 15126, 660, 760, false, "back at rest"},
        {3, 27005, 27305, 660, 760, false, "back at rest"},
        {3, 39205, 39505, 660, 760, false, "back at rest"},
        {3, 8297, 8300, 50, 250, true, "glitch down"},
        {3, 8297, 8300, 800, 900, true, "glitch up"},
        {3, 20492, 20495, 50, 250, true, "glitch down"},
        {3, 20492, 20495, 800, 900, true, "glitch up"},
        {3, 32678, 32681, 800, 900, true, "glitch up"},
        {3, 44875, 44878, 50, 250, true, "glitch down"},
        {3, 44875, 44878, 800, 900, true, "glitch up"},
        // Table 4: each pause holds about 1.8 V, then dips once to about 0.2 V.
        {4, 11181, 11341, 1700, 1900, false, "pause"},
        {4, 23369, 23529, 1700, 1900, false, "pause"},
        {4, 35544, 35704, 1700, 1900, false, "pause"},
        {4, 47780, 47940, 1700, 1900, false, "pause"},
        {4, 11361, 11461, 100, 350, true, "dip after the pause"},
        {4, 23549, 23649, 100, 350, true, "dip after the pause"},
        {4, 35724, 35824, 100, 350, true, "dip after the pause"},
        {4, 47960, 48060, 100, 350, true, "dip after the pause"},
    };
    for (const Window& w : windows) {
        int inside = 0;
        for (int i = w.first; i <= w.last; ++i) {
            const int32_t v = at(w.table, i);
            if (v >= w.lo && v <= w.hi) {
                ++inside;
            } else if (!w.some) {
                ADD_FAILURE() << "table " << w.table << " " << w.what << ": entry " << i << " = " << v << " outside ["
                              << w.lo << ", " << w.hi << "]";
                // One report per window is enough; without the break, a shifted event would report
                // hundreds of entries.
                break;
            }
        }
        // Only a window with `some` set uses the count. The other kind has already failed above at
        // its first entry out of bounds.
        if (w.some) {
            EXPECT_GT(inside, 0) << "table " << w.table << " " << w.what << ": nothing in [" << w.lo << ", " << w.hi
                                 << "] over entries " << w.first << ".." << w.last;
        }
    }
}

// A range of entries with both ends included.
struct Span {
    int first;
    int last;
};

bool insideAny(int i, const std::vector<Span>& spans) {
    for (const Span& s : spans) {
        if (i >= s.first && i <= s.last) return true;
    }
    return false;
}

// The entries of table 1 that are not at rest: two long events, one per period, and eight short
// spikes. Each spike gets a margin of 10 entries before and 15 after, so the one at 2201 excludes
// 2191 to 2216.
std::vector<Span> switchingEvents() {
    std::vector<Span> spans{{4900, 5600}, {29300, 30000}};
    for (int spike : {2201, 8299, 14410, 20495, 26583, 32679, 38784, 44877}) spans.push_back({spike - 10, spike + 15});
    return spans;
}

// The same for table 3: four steps with their spike and ringing, and four glitches with 10 entries
// on either side.
std::vector<Span> stepEvents() {
    std::vector<Span> spans{{1360, 2700}, {13570, 14900}, {25740, 27100}, {37940, 39300}};
    for (int glitch : {8298, 20493, 32679, 44876}) spans.push_back({glitch - 10, glitch + 10});
    return spans;
}

// Two checks on the entries outside the events: each reading must lie within wide limits, and the
// mean of each full block of 512 within narrow ones, which catches a slow drift that single noisy
// readings would hide.
TEST(StoredWaveformsTest, RestingLevels) {
    struct Rest {
        int table;
        std::vector<Span> events;
        int32_t lo;  // every resting reading
        int32_t hi;
        double windowLo;  // mean over any 512 resting entries
        double windowHi;
    };
    const Rest cases[] = {
        {1, switchingEvents(), 640, 780, 694.0, 724.0},  // wanders about 709 mV
        {2, {{4930, 5600}, {29330, 30000}}, 7, 14, 9.5, 12.5},
        {3, stepEvents(), 650, 770, 695.0, 725.0},  // about 0.71 V
    };
    for (const Rest& c : cases) {
        const std::vector<int32_t> t = table(c.table);
        double windowSum = 0;
        int windowCount = 0;
        int windows = 0;
        for (int i = 0; i < kN; ++i) {
            if (insideAny(i, c.events)) {
                // An event discards the partly filled block, so a mean covers only consecutive
                // resting entries and never joins readings from both sides of an event.
                windowSum = 0;
                windowCount = 0;
                continue;
            }
            if (t[i] < c.lo || t[i] > c.hi) {
                ADD_FAILURE() << "table " << c.table << " resting entry " << i << " = " << t[i];
                break;
            }
            windowSum += t[i];
            // Blocks follow one another without overlap; they are not a sliding window. A
            // remainder shorter than 512 is dropped.
            if (++windowCount == 512) {
                const double mean = windowSum / windowCount;
                EXPECT_TRUE(mean >= c.windowLo && mean <= c.windowHi)
                    << "table " << c.table << " resting mean " << mean << " before entry " << i;
                ++windows;
                windowSum = 0;
                windowCount = 0;
            }
        }
        // Makes sure the means were really tested: event spans that covered too much of a table,
        // or a scan cut short by the break above, would leave too few full blocks.
        EXPECT_GT(windows, 60) << "table " << c.table;
    }

    // Table 2 mostly reads 10 to 12 mV.
    const std::vector<int32_t> t2 = table(2);
    int resting = 0;
    int usual = 0;
    for (int i = 0; i < kN; ++i) {
        if (insideAny(i, {{4930, 5600}, {29330, 30000}})) continue;
        ++resting;
        if (t2[i] >= 10 && t2[i] <= 12) ++usual;
    }
    // With 48837 entries and two events of 671, 47495 entries are at rest, so more than 37996 of
    // them must read 10 to 12 mV.
    EXPECT_GT(usual, resting * 8 / 10);
}

TEST(StoredWaveformsTest, Table1HasShortSpikesAboutOneFifthOfAVolt) {
    const std::vector<int32_t> t = table(1);
    for (int spike : {2201, 8299, 14410, 20495, 26583, 32679, 38784, 44877}) {
        // The 50 entries from spike - 60 to spike - 11 give the local resting level. It is
        // measured beside each spike because the level wanders along the table, and as a median so
        // that single noisy readings hardly move it.
        std::vector<int32_t> around(t.begin() + spike - 60, t.begin() + spike - 10);
        std::nth_element(around.begin(), around.begin() + 25, around.end());
        const int32_t rest = around[25];
        int32_t largest = 0;
        int deviating = 0;
        // The 16 entries searched allow for a spike that starts a little before or after its
        // listed entry. Distances are absolute, so a spike may point up or down.
        for (int i = spike - 5; i <= spike + 10; ++i) {
            const int32_t d = std::abs(t[i] - rest);
            largest = std::max(largest, d);
            // More than 30 mV from the local level counts as part of the spike. Three to five such
            // entries are required, which rules out both a lone stray reading and a broad pulse.
            if (d > 30) ++deviating;
        }
        EXPECT_GE(largest, 100) << "spike at " << spike;
        EXPECT_LE(largest, 200) << "spike at " << spike;
        EXPECT_GE(deviating, 3) << "spike at " << spike;
        EXPECT_LE(deviating, 5) << "spike at " << spike;
        EXPECT_GT(std::abs(t[spike] - rest), 30) << "spike at " << spike;
    }
}

// One peak or trough: its entry number and its value there.
struct Turn {
    int at;
    int32_t value;
};

// Peaks (above 2.6 V) and troughs (below 1.0 V) of table 4, found with
// hysteresis so that the 1.8 V pauses count as neither.
void turningPoints(const std::vector<int32_t>& t, std::vector<Turn>& peaks, std::vector<Turn>& troughs) {
    // An extreme is stored only once the signal crosses the opposite threshold, because until then
    // a larger one may follow. The readings 2700, 3430, 1800, 900, 120, 2700 store the peak 3430
    // on reaching 900 and the trough 120 on the last 2700. The extreme still open at the end of
    // the table is therefore left out, and the results alternate between peak and trough.
    enum { kNone, kHigh, kLow } state = kNone;
    Turn current{0, 0};
    for (int i = 0; i < kN; ++i) {
        if (state != kHigh && t[i] > 2600) {
            if (state == kLow) troughs.push_back(current);
            state = kHigh;
            current = {i, t[i]};
        } else if (state != kLow && t[i] < 1000) {
            if (state == kHigh) peaks.push_back(current);
            state = kLow;
            current = {i, t[i]};
        } else if ((state == kHigh && t[i] > current.value) || (state == kLow && t[i] < current.value)) {
            current = {i, t[i]};
        }
    }
}

// Takes its own copy, so sorting by value leaves the caller's list in table order, which the cycle
// lengths need. The list must not be empty; with an even count the upper of the two middle values
// is returned.
int32_t median(std::vector<Turn> turns) {
    std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.value < b.value; });
    return turns[turns.size() / 2].value;
}

TEST(StoredWaveformsTest, Table4OscillatesWithFourPauses) {
    std::vector<Turn> peaks;
    std::vector<Turn> troughs;
    turningPoints(table(4), peaks, troughs);
    // Also protects the median of the troughs: a trough lies between each two neighbouring peaks,
    // so more than 200 peaks mean at least 200 troughs.
    ASSERT_GT(peaks.size(), 200u);

    for (const Turn& p : peaks) {
        EXPECT_TRUE(p.value >= 3300 && p.value <= 3728) << "peak " << p.value << " at " << p.at;
    }
    for (const Turn& p : troughs) {
        EXPECT_TRUE(p.value >= -686 && p.value <= 310) << "trough " << p.value << " at " << p.at;
    }
    EXPECT_NEAR(median(peaks), 3430, 25);
    EXPECT_NEAR(median(troughs), 120, 25);

    // Regular cycles of about 204 entries; four of about 600 around the pauses.
    const int pauses[] = {11261, 23449, 35624, 47860};
    std::vector<size_t> long_cycles;
    // Cycle k runs from peak k to peak k + 1. Writing the bound as k + 1 avoids subtracting from
    // an unsigned size.
    for (size_t k = 0; k + 1 < peaks.size(); ++k) {
        const int length = peaks[k + 1].at - peaks[k].at;
        // 400 lies well between the two expected lengths, so it only sorts the cycles; the checks
        // in each branch then hold them to their own narrow range.
        if (length > 400) {
            long_cycles.push_back(k);
            EXPECT_TRUE(length >= 550 && length <= 650) << "pause cycle of " << length << " at " << peaks[k].at;
        } else {
            EXPECT_TRUE(length >= 190 && length <= 220) << "cycle of " << length << " at " << peaks[k].at;
        }
    }
    // The code below indexes four long cycles, so a different number must end the test here.
    ASSERT_EQ(long_cycles.size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        // Each listed entry is the middle of a pause, such as 11261 for the pause from 11181 to
        // 11341, and must fall between the two peaks that bound its long cycle.
        EXPECT_LT(peaks[long_cycles[n]].at, pauses[n]);
        EXPECT_GT(peaks[long_cycles[n] + 1].at, pauses[n]);
    }
    // One signal period runs from a pause to the one two later.
    const size_t cyclesPerPeriod = long_cycles[2] - long_cycles[0];
    // Pauses 11261 and 35624 are 24363 entries apart. Two long cycles take about 1200 of these and
    // the rest hold about 113 cycles of 204, so roughly 115 in all.
    EXPECT_GE(cyclesPerPeriod, 110u);
    EXPECT_LE(cyclesPerPeriod, 120u);
}

// Mean absolute difference between the table and itself shifted by `shift`.
double mismatch(const std::vector<int32_t>& t, int shift) {
    double sum = 0;
    for (int i = 0; i + shift < kN; ++i) sum += std::abs(t[i + shift] - t[i]);
    // A larger shift leaves fewer overlapping pairs, for example 24437 at a shift of 24400.
    // Dividing by their number makes shifts comparable; shift must stay below kN.
    return sum / (kN - shift);
}

// Finds the signal period of each table as the shift at which the table best matches itself,
// searching 150 entries to either side of 24400.
TEST(StoredWaveformsTest, SecondPeriodStartsJustBeforeTheMiddleSoTheWrapJumps) {
    for (int n = 1; n <= 4; ++n) {
        const std::vector<int32_t> t = table(n);
        int best = 0;
        double bestMismatch = 1e30;
        for (int shift = 24250; shift <= 24550; ++shift) {
            const double m = mismatch(t, shift);
            // On a tie the smallest shift is kept.
            if (m < bestMismatch) {
                bestMismatch = m;
                best = shift;
            }
        }
        EXPECT_GE(best, 24370) << "table " << n;
        EXPECT_LE(best, 24410) << "table " << n;
        // Well below the mismatch of an arbitrary offset, and short of half the
        // table: the last entries lead into the third period, not into entry 0.
        EXPECT_LT(bestMismatch, 0.75 * mismatch(t, 24250)) << "table " << n;
        // The tighter upper limit: a period of 24408 passes with 48816, while 24409 gives 48818
        // against a limit of 48817.
        EXPECT_LT(2 * best, kN - 20) << "table " << n;
    }
    // The resting tables wrap within their noise; the oscillation visibly jumps.
    for (int n = 1; n <= 3; ++n) EXPECT_LE(std::abs(at(n, kN - 1) - at(n, 0)), 40) << "table " << n;
    // Entry 0 of table 4 is 1223, so the last entry must be below 923 or above 1523.
    EXPECT_GT(std::abs(at(4, kN - 1) - at(4, 0)), 300);
}

}  // namespace
}  // namespace emulon
