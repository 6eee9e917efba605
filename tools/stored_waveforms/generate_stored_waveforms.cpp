// Synthesises the four stored waveform tables replayed by wave types 5 to 8 and
// prints them as the C++ source src/signal/data/stored_waveform_data.cpp.
//
// Usage: emulon_waveform_generator [output-path]   (stdout when no path is given)
//
// Everything is computed with integer arithmetic (microvolts for the analog
// shape, nanovolts for the converter levels) and a PRNG defined here, so the
// output is byte-identical whatever compiler, libm or FPU mode builds it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int kLength = 48837;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "emulon_waveform_generator: %s\n", what.c_str());
    std::exit(1);
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// Nearest integer to a / b for b > 0, halves rounded up.
int64_t roundDiv(int64_t a, int64_t b) { return floorDiv(2 * a + b, 2 * b); }

// splitmix64: tiny, well mixed, and defined entirely here.
class Prng {
public:
    explicit Prng(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi]; the modulo bias is irrelevant at these ranges.
    int64_t uniform(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }

    // Approximately normal with the given standard deviation: a sum of twelve
    // 16-bit uniforms has variance 65536^2.
    int64_t gauss(int64_t sigma) {
        int64_t sum = 0;
        for (int i = 0; i < 12; ++i) sum += static_cast<int64_t>(next() >> 48);
        return (sum - 6 * 65536) * sigma / 65536;
    }

private:
    uint64_t state_;
};

// The recorder's converter levels, level(k) = offset + step*k + bow*k^2 in
// nanovolts, stored as the nearest millivolt.  The bow models the slight
// integral nonlinearity of the converter used for the fast oscillation.
struct Grid {
    int64_t offsetNv;
    int64_t stepNv;
    int64_t bowNv;

    int64_t levelNv(int64_t k) const { return offsetNv + stepNv * k + bowNv * k * k; }

    int32_t millivolts(int64_t k) const { return static_cast<int32_t>(floorDiv(levelNv(k) + 500000, 1000000)); }

    int64_t nearestNv(int64_t x) const {
        int64_t k = roundDiv(x - offsetNv, stepNv);
        auto dist = [&](int64_t j) {
            const int64_t d = levelNv(j) - x;
            return d < 0 ? -d : d;
        };
        for (;;) {
            if (dist(k + 1) < dist(k)) {
                ++k;
            } else if (dist(k - 1) < dist(k)) {
                --k;
            } else {
                return k;
            }
        }
    }

    int64_t indexOf(int32_t mv) const {
        const int64_t k = nearestNv(int64_t{mv} * 1000000);
        if (millivolts(k) != mv) fail("value " + std::to_string(mv) + " mV is not a converter level");
        return k;
    }
};

// Fitted to the recordings: every reading of each one is a level of its grid.
constexpr Grid kGridSwitching{1162245, 6206141, 0};
constexpr Grid kGridRamp{0, 1000000, 0};
constexpr Grid kGridStep{1547958, 2479452, 0};
constexpr Grid kGridOscillation{13580000, 21210200, 91};

// A table in converter levels; values that must come out exactly are pinned.
class Levels {
public:
    // `shiftNv` offsets every synthesised value; it is how the mean is tuned.
    Levels(const Grid& grid, int64_t shiftNv)
        : grid_(grid), shiftNv_(shiftNv), k_(kLength, 0), pinned_(kLength, false) {}

    // The shapes are modelled in whole microvolts; a fixed sub-microvolt dither
    // per entry keeps a change of the shift from moving many entries across a
    // level at once.
    void set(int i, int64_t microvolts) {
        if (pinned_[i]) return;
        const int64_t dither = static_cast<int64_t>((static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull) >> 54);
        k_[i] = grid_.nearestNv(microvolts * 1000 + dither + shiftNv_);
    }
    // Limits an unpinned entry to the converter levels [loMv, hiMv].
    void clamp(int i, int32_t loMv, int32_t hiMv) { clampLevels(i, grid_.indexOf(loMv), grid_.indexOf(hiMv)); }
    // Keeps an unpinned entry strictly between two levels, so that the pinned
    // extremes stay unique.
    void clampBetween(int i, int32_t belowMv, int32_t aboveMv) {
        clampLevels(i, grid_.indexOf(belowMv) + 1, grid_.indexOf(aboveMv) - 1);
    }
    void clampLevels(int i, int64_t kLo, int64_t kHi) {
        if (pinned_[i]) return;
        k_[i] = std::min(std::max(k_[i], kLo), kHi);
    }
    void pin(int first, std::initializer_list<int32_t> mv) {
        int i = first;
        for (int32_t v : mv) {
            k_[i] = grid_.indexOf(v);
            pinned_[i++] = true;
        }
    }
    bool pinned(int i) const { return pinned_[i]; }
    int32_t mv(int i) const { return grid_.millivolts(k_[i]); }
    int64_t level(int i) const { return k_[i]; }
    void setLevel(int i, int64_t k) { k_[i] = k; }
    const Grid& grid() const { return grid_; }

private:
    Grid grid_;
    int64_t shiftNv_;
    std::vector<int64_t> k_;
    std::vector<bool> pinned_;
};

// Slow drift of a resting level: a mean-reverting random walk, bounded.
class Wander {
public:
    Wander(uint64_t seed, int64_t tau, int64_t stepSigmaUv, int64_t limitUv)
        : prng_(seed), tau_(tau), sigma_(stepSigmaUv), limit_(limitUv) {
        for (int i = 0; i < 4 * tau; ++i) next();  // start from the stationary state
    }
    int64_t next() {
        value_ += prng_.gauss(sigma_) - value_ / tau_;
        value_ = std::min(std::max(value_, -limit_), limit_);
        return value_;
    }

private:
    Prng prng_;
    int64_t tau_;
    int64_t sigma_;
    int64_t limit_;
    int64_t value_ = 0;
};

// ---------------------------------------------------------------------------
// Table 1 (wave type 5): switching waveform resting near 0.7 V.

struct SwitchEvent {
    int drop;  // level collapses to about 0 V
    int jump;  // first entry of the rise to the 2.8 V pulse
    int back;  // the tail has decayed into the resting noise by here
};
constexpr SwitchEvent kSwitchEvents[] = {{4932, 5384, 5527}, {29330, 29779, 29947}};

struct Spike {
    int at;
    int sign;
    int heightMv;
    int length;
};
// Crosstalk of the events of table 3: upwards at its clipped spikes,
// downwards at its glitches.
constexpr Spike kSwitchSpikes[] = {{2201, 1, 150, 4},  {8299, -1, 120, 3},  {14410, 1, 185, 5}, {20495, -1, 140, 4},
                                   {26583, 1, 170, 4}, {32679, -1, 190, 3}, {38784, 1, 130, 5}, {44877, -1, 110, 4}};

// Spike outline in permille of its height, by length 3, 4 and 5.
const std::vector<int>& spikeProfile(int length) {
    static const std::vector<int> k3{550, 1000, 450};
    static const std::vector<int> k4{500, 1000, 800, 350};
    static const std::vector<int> k5{400, 850, 1000, 600, 250};
    return length == 3 ? k3 : length == 4 ? k4 : k5;
}

constexpr int kSwitchPlateau = 20;  // entries near 2.8 V after the jump
constexpr int kSwitchFall = 8;      // entries from the plateau down to 1.85 V

Levels synthSwitching(int64_t shiftNv) {
    Levels t(kGridSwitching, shiftNv);
    Prng noise(0x5157'0001);
    Wander wander(0x5157'0002, 400, 350, 10000);
    std::vector<int64_t> rest(kLength);
    for (int i = 0; i < kLength; ++i) rest[i] = 705000 + wander.next();

    for (int i = 0; i < kLength; ++i) t.set(i, rest[i] + noise.gauss(7000));

    for (const Spike& s : kSwitchSpikes) {
        const std::vector<int>& profile = spikeProfile(s.length);
        for (int j = 0; j < s.length; ++j) {
            const int i = s.at + j;
            t.set(i, rest[i] + s.sign * int64_t{s.heightMv} * profile[j] + noise.gauss(5000));
        }
    }

    for (const SwitchEvent& e : kSwitchEvents) {
        for (int i = e.drop; i < e.jump; ++i) {
            t.set(i, 5000 + noise.gauss(6500));
            t.clamp(i, -17, 26);
        }
        t.set(e.jump, 800000 + noise.gauss(15000));
        // The pulse top sags slightly while the switch conducts.
        for (int j = 1; j <= kSwitchPlateau; ++j) {
            t.set(e.jump + j, 2802000 - 1800 * j + noise.gauss(5000));
        }
        const int64_t top = 2802000 - 1800 * kSwitchPlateau;
        for (int j = 1; j <= kSwitchFall; ++j) {
            const int i = e.jump + kSwitchPlateau + j;
            t.set(i, top + (1850000 - top) * j / kSwitchFall + noise.gauss(8000));
        }
        // Exponential release: the time constant makes the tail shrink by e^-5
        // (about one grid step) exactly when it reaches `back`.
        const int start = e.jump + kSwitchPlateau + kSwitchFall;
        const int64_t tau = (e.back - start) / 5;
        int64_t excess = 1850000 - rest[start];
        for (int i = start + 1; i < e.back + 60; ++i) {
            excess -= excess / tau;
            t.set(i, rest[i] + excess + noise.gauss(7000));
        }
    }

    for (int i = 0; i < kLength; ++i) t.clamp(i, -17, 2806);

    t.pin(0, {702, 709, 684, 678, 696});
    t.pin(4930, {684, 696, -17, 26, 7});
    t.pin(5383, {7, 808, 2794, 2813, 2813});
    t.pin(29781, {2813, 2813, 2813});
    return t;
}

bool nudgeableSwitching(int i, int32_t newMv) {
    for (const SwitchEvent& e : kSwitchEvents) {
        if (i >= e.drop - 20 && i < e.back + 100) return false;
    }
    for (const Spike& s : kSwitchSpikes) {
        if (i >= s.at - 20 && i < s.at + 30) return false;
    }
    return i > 10 && newMv >= 680 && newMv <= 730;
}

// ---------------------------------------------------------------------------
// Table 2 (wave type 6): ramp pulse on a near-zero level, in step with table 1.

struct RampEvent {
    int start;  // the ramp begins
    int fall;   // first entry of the fall
};
constexpr RampEvent kRampEvents[] = {{4940, 5385}, {29340, 29780}};

// Above the settled level: steep while the switch discharges the node, then
// relaxing by a fixed ratio per entry.
constexpr int64_t kRampFallUv[] = {82000, 61000, 50000, 40000, 33000};
constexpr int kRampRecovery = 140;  // entries until the undershoot has gone

Levels synthRamp(int64_t shiftNv) {
    Levels t(kGridRamp, shiftNv);
    Prng noise(0x5157'0101);
    Wander wander(0x5157'0102, 500, 40, 1200);
    std::vector<int64_t> rest(kLength);
    for (int i = 0; i < kLength; ++i) rest[i] = 10800 + wander.next();

    for (int i = 0; i < kLength; ++i) {
        t.set(i, rest[i] + noise.gauss(750));
        t.clamp(i, 7, 14);
    }

    for (const RampEvent& e : kRampEvents) {
        // RC charge towards a far target, so the ramp is nearly linear; the
        // driver stage limits it at about 105 mV.
        int64_t charge = 17000;
        for (int i = e.start; i < e.fall; ++i) {
            const bool holding = charge >= 104000;
            t.set(i, std::min<int64_t>(charge, 105300) + noise.gauss(holding ? 900 : 700));
            t.clamp(i, holding ? 103 : 8, 107);
            charge += (400000 - charge) / 957;
        }
        // Discharge, with an undershoot to about 7 mV that recovers slowly.
        int64_t above = 0;
        int64_t under = 7000 - rest[e.fall];
        for (int n = 0; n < kRampRecovery; ++n) {
            const int i = e.fall + n;
            above = n < 5 ? kRampFallUv[n] : above * 81 / 100;
            if (n > 30) under -= under / 25;
            const int64_t settled = n < 5 ? 8000 : rest[i] + under;
            t.set(i, settled + above + noise.gauss(750));
            t.clamp(i, 6, 107);
        }
    }

    t.pin(0, {10, 11, 11, 11, 10});
    t.pin(5290, {105, 107, 107, 108, 106, 105});
    t.pin(5384, {106, 90, 69, 58, 48, 41});
    t.pin(29629, {108});  // the hold is limited to 107 mV elsewhere
    return t;
}

bool nudgeableRamp(int i, int32_t newMv) {
    for (const RampEvent& e : kRampEvents) {
        if (i >= e.start - 20 && i < e.fall + kRampRecovery + 20) return false;
    }
    return i > 10 && newMv >= 10 && newMv <= 12;
}

// ---------------------------------------------------------------------------
// Table 3 (wave type 7): level near 0.7 V with a deep step and a clipped spike.

struct StepEvent {
    int step;         // the level drops to about 383 mV
    int spike;        // first clipped entry
    int spikeLength;  // clipped entries
    int back;         // the ringing has decayed into the resting noise by here
};
constexpr StepEvent kStepEvents[] = {
    {1370, 2200, 2, 2614}, {13581, 14409, 4, 14826}, {25757, 26582, 2, 27005}, {37954, 38782, 2, 39205}};

struct Glitch {
    int at;
    int downMv;
    int upMv;
};
constexpr Glitch kStepGlitches[] = {{8298, 160, 870}, {20493, 120, 885}, {32679, 49, 900}, {44876, 95, 860}};

constexpr int kClipMv = 12000;
constexpr int kRingPeriod = 44;
constexpr int kRingTau = 90;         // decay of the ringing amplitude
constexpr int kReleaseTau = 18;      // return from the raised level to rest
constexpr int kReleaseEntries = 82;  // about 4.6 release time constants

// cos(2*pi/period) in Q30 from its Taylor series; 4*pi^2 = 39.478418.
int64_t cosStepQ30(int64_t period) {
    constexpr int64_t one = int64_t{1} << 30;
    const int64_t x2 = 39478418 * one / (1000000 * period * period);
    const int64_t x4 = x2 * x2 / one;
    const int64_t x6 = x4 * x2 / one;
    return one - x2 / 2 + x4 / 24 - x6 / 720;
}

Levels synthStep(int64_t shiftNv) {
    Levels t(kGridStep, shiftNv);
    Prng noise(0x5157'0201);
    Wander wander(0x5157'0202, 600, 200, 6000);
    std::vector<int64_t> rest(kLength);
    for (int i = 0; i < kLength; ++i) rest[i] = 707000 + wander.next();

    for (int i = 0; i < kLength; ++i) t.set(i, rest[i] + noise.gauss(5000));

    constexpr int64_t one = int64_t{1} << 30;
    const int64_t cosStep = cosStepQ30(kRingPeriod);
    for (const StepEvent& e : kStepEvents) {
        t.set(e.step, 480000 + noise.gauss(20000));
        for (int i = e.step + 1; i < e.spike; ++i) t.set(i, 383000 + noise.gauss(5000));
        // The node starts to move a few entries before the discharge fires.
        const int64_t lead[] = {8000, 18000, 50000};
        for (int j = 0; j < 3; ++j) t.set(e.spike - 3 + j, 383000 + lead[j] + noise.gauss(4000));
        for (int j = 0; j < e.spikeLength; ++j) t.pin(e.spike + j, {kClipMv});

        // Raised level with a damped ringing that starts at its trough, then
        // an exponential release to rest ending at `back`.
        const int first = e.spike + e.spikeLength;
        const int release = e.back - kReleaseEntries - first;
        int64_t amplitude = 300000;
        int64_t cosPrev = cosStep;  // cos(-step)
        int64_t cosNow = one;
        int64_t excess = 0;
        for (int n = 0; first + n < e.back + 60; ++n) {
            const int i = first + n;
            int64_t v;
            if (n <= release) {
                v = 1400000 - 250000 * n / 330 - amplitude * cosNow / one;
                excess = v - rest[i];
            } else {
                excess -= excess / kReleaseTau;
                v = rest[i] + excess;
            }
            t.set(i, v + noise.gauss(5000));
            amplitude -= amplitude / kRingTau;
            const int64_t cosNext = 2 * cosStep * cosNow / one - cosPrev;
            cosPrev = cosNow;
            cosNow = cosNext;
        }
    }

    for (const Glitch& g : kStepGlitches) {
        t.set(g.at - 1, int64_t{g.upMv} * 1000);
        t.set(g.at, int64_t{g.downMv} * 1000);
        t.set(g.at + 1, 450000 + noise.gauss(15000));
        t.set(g.at + 2, 640000 + noise.gauss(15000));
    }

    for (int i = 0; i < kLength; ++i) t.clampBetween(i, 49, kClipMv);

    t.pin(0, {708, 698, 696, 703, 713});
    t.pin(1368, {726, 708, 366, 364, 376});
    t.pin(2199, {435, 12000, 12000, 1095});
    t.pin(32679, {49});
    return t;
}

bool nudgeableStep(int i, int32_t newMv) {
    for (const StepEvent& e : kStepEvents) {
        if (i >= e.step - 20 && i < e.back + 100) return false;
    }
    for (const Glitch& g : kStepGlitches) {
        if (i >= g.at - 20 && i < g.at + 20) return false;
    }
    return i > 10 && newMv >= 692 && newMv <= 722;
}

// ---------------------------------------------------------------------------
// Table 4 (wave type 8): fast oscillation with pauses.
//
// The wave is a chain of knots joined by straight lines (or by an exponential
// settle inside a pause), rounded by a short smoothing kernel.  Peaks dwell a
// few entries; troughs turn at once.

constexpr int kPeakDwell = 7;
constexpr int kPauseHold = 200;  // entries spent at 1.8 V
constexpr int kPauseDip = 50;    // entries from 1.8 V down to the dip
constexpr int kMargin = 700;     // rendered beyond both ends of the table

class Oscillation {
public:
    explicit Oscillation(uint64_t seed) : prng_(seed) {}

    void startAtTrough(int64_t t, int64_t uv) {
        add(t, uv, false);
        lastCentre_ = t;
        lastWasPeak_ = false;
    }

    // Adds `halves` half cycles, evenly spread up to the extreme centred at
    // tEnd; a non-zero endUv fixes the level of that last extreme.
    void run(int64_t tEnd, int halves, int64_t endUv = 0) {
        const int64_t t0 = lastCentre_;
        for (int j = 1; j <= halves; ++j) {
            int64_t centre = t0 + (tEnd - t0) * j / halves;
            if (j < halves) centre += prng_.uniform(-2, 2);
            const bool peak = !lastWasPeak_;
            const int64_t uv = (j == halves && endUv != 0) ? endUv : peak ? randomPeak() : randomTrough();
            extreme(centre, uv, peak);
        }
        if (halves > 0 && lastCentre_ != tEnd) fail("oscillation segment misplaced");
    }

    // From the peak just added: settle at 1.8 V after `settle` entries, hold,
    // then dip once to about 0.2 V; the dip is the next trough.
    void pause(int64_t settle) {
        if (!lastWasPeak_) fail("a pause must follow a peak");
        const int64_t peak = lastCentre_;
        add(peak + settle, 1800000 + prng_.gauss(15000), true);
        add(peak + settle + kPauseHold, 1800000 + prng_.gauss(15000), false);
        const int64_t dip = peak + settle + kPauseHold + kPauseDip;
        add(dip, 200000 + prng_.gauss(20000), false);
        lastCentre_ = dip;
        lastWasPeak_ = false;
    }

    // The wave over [-kMargin, kLength + kMargin), in microvolts.
    std::vector<int64_t> render() const {
        const int64_t t0 = -kMargin;
        const int64_t t1 = kLength + kMargin;
        if (knots_.front().t > t0 || knots_.back().t < t1) fail("oscillation does not cover the table");
        std::vector<int64_t> raw;
        raw.reserve(static_cast<size_t>(t1 - t0));
        for (size_t k = 0; k + 1 < knots_.size(); ++k) {
            const Knot& a = knots_[k];
            const Knot& b = knots_[k + 1];
            const int64_t span = b.t - a.t;
            int64_t settling = a.uv;
            for (int64_t t = a.t; t < b.t; ++t) {
                int64_t v;
                if (b.settle) {
                    v = settling;
                    settling += (b.uv - settling) * 5 / span;
                } else {
                    v = a.uv + (b.uv - a.uv) * (t - a.t) / span;
                }
                if (t >= t0 && t < t1) raw.push_back(v);
            }
        }
        static constexpr int64_t kernel[] = {1, 2, 3, 4, 3, 2, 1};
        std::vector<int64_t> out(static_cast<size_t>(kLength));
        for (int i = 0; i < kLength; ++i) {
            int64_t acc = 0;
            for (int j = 0; j < 7; ++j) acc += kernel[j] * raw[static_cast<size_t>(i + kMargin + j - 3)];
            out[static_cast<size_t>(i)] = acc / 16;
        }
        return out;
    }

private:
    struct Knot {
        int64_t t;
        int64_t uv;
        bool settle;  // approached exponentially rather than along a line
    };

    void add(int64_t t, int64_t uv, bool settle) {
        if (!knots_.empty() && t <= knots_.back().t) fail("oscillation knots out of order");
        knots_.push_back({t, uv, settle});
    }

    void extreme(int64_t centre, int64_t uv, bool peak) {
        if (peak) {
            add(centre - kPeakDwell / 2, uv, false);
            add(centre - kPeakDwell / 2 + kPeakDwell, uv, false);
        } else {
            add(centre, uv, false);
        }
        lastCentre_ = centre;
        lastWasPeak_ = peak;
    }

    int64_t randomPeak() {
        const int64_t draw = prng_.uniform(0, 99);
        if (draw < 4) return prng_.uniform(3320000, 3350000);
        return std::min<int64_t>(std::max<int64_t>(3438000 + prng_.gauss(22000), 3370000), 3530000);
    }

    // Troughs come out about 40 mV higher than their knot once smoothed.
    int64_t randomTrough() {
        const int64_t draw = prng_.uniform(0, 99);
        if (draw < 4) return prng_.uniform(200000, 250000);
        return std::min<int64_t>(std::max<int64_t>(80000 + prng_.gauss(25000), 0), 170000);
    }

    Prng prng_;
    std::vector<Knot> knots_;
    int64_t lastCentre_ = 0;
    bool lastWasPeak_ = false;
};

// Middle of the 1.8 V hold of each pause, two per signal period.
constexpr int kPauseCentre[] = {11261, 23449, 35624, 47860};

// Entry 0 lies on a rising edge 34 entries after a trough.  Between pauses the
// segments carry the same number of half cycles in both signal periods, so
// the second period replays the first cycle for cycle.
Levels synthOscillation(int64_t shiftNv) {
    Oscillation osc(0x5157'0301);
    osc.startAtTrough(-34 - 4 * 204, 90000);
    osc.run(-34, 8, 90000);
    osc.run(8012, 79, 3592000);  // the tallest regular peak
    osc.run(10882, 28);
    osc.pause(kPauseCentre[0] - kPauseHold / 2 - 10882);
    osc.run(23099, 115);
    osc.pause(kPauseCentre[1] - kPauseHold / 2 - 23099);
    osc.run(32680, 90, -80000);  // the deepest regular trough
    osc.run(35241, 25);
    osc.pause(kPauseCentre[2] - kPauseHold / 2 - 35241);
    osc.run(47510, 115);
    osc.pause(kPauseCentre[3] - kPauseHold / 2 - 47510);
    osc.run(48010 + 10 * 204, 20);
    const std::vector<int64_t> wave = osc.render();

    Levels t(kGridOscillation, shiftNv);
    Prng noise(0x5157'0302);
    for (int i = 0; i < kLength; ++i) {
        t.set(i, wave[static_cast<size_t>(i)] + noise.gauss(6000));
        t.clampBetween(i, -686, 3728);
    }
    t.pin(0, {1223, 1244, 1287, 1308, 1350});
    t.pin(8010, {3579, 3601, 3728, 3601});
    t.pin(32676, {204, 98, -686, -50, -92});
    return t;
}

bool nudgeableOscillation(int i, int32_t newMv) {
    if (i < 10 || (i > 8000 && i < 8025) || (i > 32665 && i < 32690)) return false;
    for (int c : kPauseCentre) {
        if (i > c - 500 && i < c + 300) return false;
    }
    return newMv >= 700 && newMv <= 2900;
}

// ---------------------------------------------------------------------------
// Tuning the mean.

// As tableMean() computes it; the volatile stores make x87 builds round at
// each step as SSE builds do.
float meanOfSum(int64_t sum) {
    volatile float total = static_cast<float>(static_cast<double>(sum));
    volatile double quotient = static_cast<double>(total) / kLength;
    volatile float mean = static_cast<float>(quotient);
    return mean;
}

struct Recipe {
    const char* name;
    std::function<Levels(int64_t)> synth;
    std::function<bool(int, int32_t)> nudgeable;
    int64_t meanMicroMv;   // documented mean, in millionths of a millivolt
    int64_t shiftRangeNv;  // the synthesised values may be shifted by this much
    uint64_t nudgeSeed;
};

int64_t sumOf(const Levels& t) {
    int64_t s = 0;
    for (int i = 0; i < kLength; ++i) s += t.mv(i);
    return s;
}

// The float mean reachable from an integer sum that lies closest to the
// documented value, and the range of sums that produce it.
struct MeanTarget {
    float mean;
    int64_t lo;
    int64_t hi;
};

MeanTarget meanTarget(int64_t meanMicroMv) {
    const int64_t centre = meanMicroMv * kLength / 1000000;
    MeanTarget best{0.0f, 0, -1};
    double bestDistance = 1e300;
    for (int64_t s = centre - 400; s <= centre + 400; ++s) {
        const float m = meanOfSum(s);
        const double d = static_cast<double>(m) * 1e6 - static_cast<double>(meanMicroMv);
        const double distance = d < 0 ? -d : d;
        if (m == best.mean) {
            best.hi = s;
        } else if (distance < bestDistance) {
            bestDistance = distance;
            best = {m, s, s};
        }
    }
    return best;
}

// Shifts the resting level until the sum just reaches the target range,
// then moves a few resting samples by one converter level, as recording
// noise could have, to land inside it.
Levels build(const Recipe& r, bool report) {
    const MeanTarget target = meanTarget(r.meanMicroMv);
    int64_t lo = -r.shiftRangeNv;
    int64_t hi = r.shiftRangeNv;
    if (sumOf(r.synth(lo)) >= target.lo || sumOf(r.synth(hi)) < target.lo) {
        fail(std::string(r.name) + ": mean out of reach, unshifted sum " + std::to_string(sumOf(r.synth(0))) + " for " +
             std::to_string(target.lo));
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (sumOf(r.synth(mid)) >= target.lo ? hi : lo) = mid;
    }
    Levels t = r.synth(hi);
    const int64_t sum = sumOf(t);

    // Candidate samples in a fixed pseudo-random order.
    std::vector<int> order(kLength);
    for (int i = 0; i < kLength; ++i) order[static_cast<size_t>(i)] = i;
    Prng shuffle(r.nudgeSeed);
    for (int i = kLength - 1; i > 0; --i) {
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(shuffle.uniform(0, i))]);
    }

    // Net moves by level steps of size a and b (b = a + 1 on these grids).
    const int a = std::max(1, static_cast<int>(t.grid().stepNv / 1000000));
    const int b = a + 1;
    int bestA = 0;
    int bestB = 0;
    int bestCount = 1 << 30;
    for (int x = -60; x <= 60; ++x) {
        for (int y = -60; y <= 60; ++y) {
            const int64_t s = sum + int64_t{x} * a + int64_t{y} * b;
            const int count = std::abs(x) + std::abs(y);
            if (s >= target.lo && s <= target.hi && count < bestCount) {
                bestCount = count;
                bestA = x;
                bestB = y;
            }
        }
    }
    int nudges = 0;
    auto apply = [&](int step, int count) {
        const int dir = count > 0 ? 1 : -1;
        for (size_t n = 0; n < order.size() && count != 0; ++n) {
            const int i = order[n];
            if (i < 0 || t.pinned(i)) continue;
            const int64_t k = t.level(i) + dir;
            const int32_t newMv = t.grid().millivolts(k);
            if (newMv - t.mv(i) != dir * step || !r.nudgeable(i, newMv)) continue;
            t.setLevel(i, k);
            order[n] = -1;
            count -= dir;
            ++nudges;
        }
        if (count != 0) fail(std::string(r.name) + ": not enough samples to nudge");
    };
    // Unit grids have a single step size.
    if (t.grid().stepNv == 1000000) {
        apply(1, static_cast<int>(target.lo - sum));
    } else {
        if (bestA != 0) apply(a, bestA);
        if (bestB != 0) apply(b, bestB);
    }

    const float mean = meanOfSum(sumOf(t));
    if (mean != target.mean) fail(std::string(r.name) + ": mean not reached");
    if (report) {
        uint32_t bits = 0;
        static_assert(sizeof bits == sizeof mean, "float is 32 bits");
        std::memcpy(&bits, &mean, sizeof bits);
        std::fprintf(stderr, "%s: shift %lld nV, %d nudges, mean %.9g (0x%08x)\n", r.name, static_cast<long long>(hi),
                     nudges, static_cast<double>(mean), bits);
    }
    return t;
}

// ---------------------------------------------------------------------------
// Output.

std::string render(const std::array<Levels, 4>& tables) {
    std::string out;
    out +=
        "// The stored waveform tables replayed by wave types 5 to 8, in millivolts.\n"
        "// Generated by tools/stored_waveforms (emulon_waveform_generator); do not edit:\n"
        "// change the generator and regenerate.\n"
        "#include \"signal/data/stored_waveform_data.h\"\n"
        "\n"
        "namespace emulon {\n";
    for (size_t n = 0; n < tables.size(); ++n) {
        out += "\nconst int32_t kStoredWaveformTable" + std::to_string(n + 1) + "[kStoredWaveformLength] = {\n";
        for (int i = 0; i < kLength; ++i) {
            out += std::to_string(tables[n].mv(i));
            out += (i + 1 == kLength) ? "\n" : (i % 16 == 15) ? ",\n" : ",";
        }
        out += "};\n";
    }
    out += "\n}  // namespace emulon\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool report = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--report") {
            report = true;
        } else {
            path = argv[i];
        }
    }

    const Recipe recipes[] = {
        {"table 1", synthSwitching, nudgeableSwitching, 695100000, 15000000, 0x5157'0003},
        {"table 2", synthRamp, nudgeableRamp, 12150190, 2000000, 0x5157'0103},
        {"table 3", synthStep, nudgeableStep, 702442800, 15000000, 0x5157'0203},
        {"table 4", synthOscillation, nudgeableOscillation, 1819205000, 15000000, 0x5157'0303},
    };
    const std::array<Levels, 4> tables{build(recipes[0], report), build(recipes[1], report), build(recipes[2], report),
                                       build(recipes[3], report)};
    const std::string text = render(tables);

#ifdef _WIN32
    if (path == nullptr) _setmode(_fileno(stdout), _O_BINARY);  // keep LF line ends
#endif
    std::FILE* out = path ? std::fopen(path, "wb") : stdout;
    if (out == nullptr) fail(std::string("cannot write ") + path);
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (path && std::fclose(out) != 0) fail(std::string("cannot write ") + path);
    if (!ok) fail("write failed");
    return 0;
}
