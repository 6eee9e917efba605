/*
 * Captures one triggered block from both channels of the first emulated
 * model, prints a summary per channel and writes the samples to capture.csv
 * and an oscilloscope screen to capture.svg in the current directory.
 */
#if !defined(_WIN32) && !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700 /* nanosleep and realpath */
#endif

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "Emulon.h"

#define MODEL_INDEX 0
#define CHANNELS 2
#define SAMPLE_COUNT 1000
#define TARGET_INTERVAL_NS 2000.0 /* two periods of 1 kHz over the block */
#define LAST_TIMEBASE 40          /* well past any model's slowest timebase */
/* In ADC counts of channel A's range, not in volts; read_block converts it for display. */
#define TRIGGER_THRESHOLD 0
#define TRIGGER_DELAY (-50) /* percent of the block: trigger in the middle */
#define AUTO_TRIGGER_MS 1000
/* Kept above AUTO_TRIGGER_MS, so that the automatic trigger can come before the wait is given up. */
#define READY_TIMEOUT_MS 5000
#define CSV_FILE "capture.csv"
#define SVG_FILE "capture.svg"

/* Screen geometry of the picture, in SVG pixels. */
#define DIV_PX 80
#define X_DIVS 10
#define Y_DIVS 8
#define SCREEN_LEFT 40
#define SCREEN_TOP 50
#define SCREEN_W (DIV_PX * X_DIVS)
#define SCREEN_H (DIV_PX * Y_DIVS)
/* With the values above the picture is 880 by 750 pixels; the 60 below the screen hold the line of
   scale labels. */
#define SVG_W (SCREEN_LEFT * 2 + SCREEN_W)
#define SVG_H (SCREEN_TOP + SCREEN_H + 60)

/* Goes into the SVG only; the console summary passes a plain "u" instead. */
#define MICRO "\xC2\xB5"

/* `range` is what the driver is told and `full_scale` is what the counts are converted with, so
   the two must be changed together. */
struct channel_setup {
    int16_t channel;
    char name;
    int16_t range;
    double full_scale; /* volts at the range's largest count */
    int16_t wave;
    float frequency;
    float amplitude;
    const char* colour;
};

/* The order matters: read_block hands the driver the buffers for A and B in this order, and the
   trigger level is converted and drawn with entry 0, so that entry must stay channel A. */
static const struct channel_setup setups[CHANNELS] = {
    {EMULON_CHANNEL_A, 'A', EMULON_RANGE_2V, 2.0, EMULON_WAVE_SINE, 1000.0f, 1.0f, "#f0e040"},
    /* A stored table spans two periods of its frequency: at 1 kHz one whole table fills the block,
     * in step with A. Its levels come from the table; the amplitude only has to be valid. */
    {EMULON_CHANNEL_B, 'B', EMULON_RANGE_5V, 5.0, EMULON_WAVE_STORED_1, 1000.0f, 1.0f, "#40d0f0"},
};

/* The first `count` entries of the arrays are valid, and `count` may be below SAMPLE_COUNT.
   `trigger_index` is -1 when no sample lies at or after the trigger. Times are in nanoseconds,
   whatever unit the driver delivered them in. */
struct capture {
    int16_t timebase;
    double interval_ns;
    int32_t count;
    int32_t max_adc;
    int16_t overflow;
    int32_t trigger_index;
    double trigger_volts;
    double time_ns[SAMPLE_COUNT];
    double volts[CHANNELS][SAMPLE_COUNT];
};

static void sleep_ms(unsigned ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    struct timespec delay;
    delay.tv_sec = (time_t)(ms / 1000u);
    /* Whole seconds go to tv_sec because tv_nsec must stay below 1e9: 1500 ms becomes 1 s and
       500,000,000 ns. */
    delay.tv_nsec = (long)(ms % 1000u) * 1000000L;
    nanosleep(&delay, NULL);
#endif
}

/* Every driver call signals failure with 0; this names the call that did. */
static int check(long result, const char* call) {
    if (result != 0) return 1;
    fprintf(stderr, "demo_capture: %s failed\n", call);
    return 0;
}

/* The unit code is the index, so the table relies on the codes running from femtoseconds at 0 to
   seconds at 5 without a gap. Microseconds, for example, give 1e3. A code outside that span is
   treated as nanoseconds. */
static double ns_per_unit(int16_t units) {
    static const double scale[] = {1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9};
    return units >= EMULON_TIME_FS && units <= EMULON_TIME_S ? scale[units] : 1.0;
}

/* Writes ns as a short text in the largest unit that keeps it at least 1. */
static void format_time(char* text, size_t size, double ns, const char* micro) {
    /* 200,000 ns becomes "200 us" and 2,000,000 ns "2 ms". Milliseconds are the largest unit, so
       two seconds read "2000 ms". */
    if (fabs(ns) >= 1e6)
        snprintf(text, size, "%g ms", ns / 1e6);
    else if (fabs(ns) >= 1e3)
        snprintf(text, size, "%g %ss", ns / 1e3, micro);
    else
        snprintf(text, size, "%g ns", ns);
}

static void format_volts(char* text, size_t size, double volts) {
    /* Zero is kept out of the millivolt branch so that it reads "0 V"; 0.5 becomes "500 mV". */
    if (volts != 0.0 && fabs(volts) < 1.0)
        snprintf(text, size, "%g mV", volts * 1e3);
    else
        snprintf(text, size, "%g V", volts);
}

static int configure(int16_t handle) {
    int c;
    for (c = 0; c < CHANNELS; ++c) {
        const struct channel_setup* s = &setups[c];
        if (!check(EmulonSetChannel(handle, s->channel, 1, 1, s->range), "EmulonSetChannel")) return 0;
        if (!check(EmulonSetSiggen(handle, 1, s->channel, s->frequency, s->amplitude, 0.0f, s->wave),
                   "EmulonSetSiggen"))
            return 0;
    }
    return check(
        EmulonSetTrigger(handle, EMULON_CHANNEL_A, TRIGGER_THRESHOLD, EMULON_RISING, TRIGGER_DELAY, AUTO_TRIGGER_MS),
        "EmulonSetTrigger");
}

/* Picks the timebase whose interval is closest to the target; the query
 * refuses timebases that do not exist or cannot hold the block, so every
 * candidate is asked. */
static int choose_timebase(int16_t handle, int16_t* timebase, double* interval_ns, int16_t* units) {
    /* Negative means that no timebase has been accepted yet. Of two equally close intervals the
       first found stays, because the comparison below is strict. The timebase and its time unit
       are stored together, since read_block must request times in the unit that belongs to this
       timebase. */
    double best = -1.0;
    int16_t t;
    for (t = 0; t <= LAST_TIMEBASE; ++t) {
        float interval = 0.0f;
        int16_t finest = EMULON_TIME_NS;
        int32_t max_samples = 0;
        if (EmulonGetTimebase(handle, t, SAMPLE_COUNT, &interval, &finest, 1, &max_samples) == 0) continue;
        if (best < 0.0 || fabs(interval - TARGET_INTERVAL_NS) < fabs(best - TARGET_INTERVAL_NS)) {
            best = interval;
            *timebase = t;
            *units = finest;
        }
    }
    *interval_ns = best;
    /* If nothing was accepted, the interval is -1 and the comparison passes 0 to check, which
       reports the failure. */
    return check(best > 0.0, "EmulonGetTimebase (no timebase takes the block)");
}

static int capture_block(int16_t handle, int16_t timebase) {
    int32_t capture_ns = 0;
    int waited;
    if (!check(EmulonRunBlock(handle, SAMPLE_COUNT, timebase, 1, &capture_ns), "EmulonRunBlock")) return 0;
    /* Readiness is tested before each sleep, so a finished capture costs no wait. The limit counts
       sleeps of 1 ms rather than measuring time, so the real wait can be longer than
       READY_TIMEOUT_MS. */
    for (waited = 0; EmulonReady(handle) == 0; ++waited) {
        if (waited >= READY_TIMEOUT_MS) {
            fprintf(stderr, "demo_capture: no capture after %d ms (EmulonReady never returned 1)\n", READY_TIMEOUT_MS);
            /* Ends the pending capture before giving up, so that it is not still running when the
               caller closes the unit. */
            EmulonStop(handle);
            return 0;
        }
        sleep_ms(1);
    }
    return 1;
}

static int read_block(int16_t handle, int16_t units, struct capture* cap) {
    /* Static to keep the buffers off the stack; a second call overwrites the first one's data,
       which has been copied into `cap` by then. */
    static int32_t times[SAMPLE_COUNT];
    static int16_t counts[CHANNELS][SAMPLE_COUNT];
    int32_t min_adc = 0, i;
    int c;

    /* The largest count comes first because every conversion to volts below divides by it. */
    if (!check(EmulonGetMinMaxADC(handle, &min_adc, &cap->max_adc), "EmulonGetMinMaxADC")) return 0;
    cap->count =
        EmulonGetTimesAndValues(handle, times, counts[0], counts[1], NULL, NULL, &cap->overflow, units, SAMPLE_COUNT);
    /* A count of 0 is a failure, so the later functions can rely on at least one sample. */
    if (!check(cap->count, "EmulonGetTimesAndValues")) return 0;

    cap->trigger_index = -1;
    for (i = 0; i < cap->count; ++i) {
        cap->time_ns[i] = times[i] * ns_per_unit(units);
        /* Time 0 is the trigger, so its index is that of the first sample not before it. With the
           trigger in the middle of 1000 samples, this is near index 500. */
        if (cap->trigger_index < 0 && times[i] >= 0) cap->trigger_index = i;
        /* The cast forces a floating-point division; in integers any count below the maximum would
           become 0. Half of max_adc on the 2 V range gives 1 V. */
        for (c = 0; c < CHANNELS; ++c) cap->volts[c][i] = counts[c][i] / (double)cap->max_adc * setups[c].full_scale;
    }
    cap->trigger_volts = TRIGGER_THRESHOLD / (double)cap->max_adc * setups[0].full_scale;
    return 1;
}

static void print_summary(const struct capture* cap) {
    char span[32];
    int c;
    int32_t i;
    format_time(span, sizeof span, cap->count * cap->interval_ns, "u");
    printf("timebase %d: %g ns per sample, %ld samples over %s\n", cap->timebase, cap->interval_ns, (long)cap->count,
           span);
    if (cap->trigger_index >= 0)
        printf("trigger (A rising through %g V) at sample %ld, t = %g ns\n", cap->trigger_volts,
               (long)cap->trigger_index, cap->time_ns[cap->trigger_index]);
    else
        printf("trigger: no sample at or after t = 0\n");
    for (c = 0; c < CHANNELS; ++c) {
        /* Starting from the first sample instead of 0 keeps the extremes right for a trace that
           lies wholly above or below zero. This and the mean need a count of at least 1. */
        double lo = cap->volts[c][0], hi = lo, sum = 0.0;
        for (i = 0; i < cap->count; ++i) {
            double v = cap->volts[c][i];
            if (v < lo) lo = v;
            if (v > hi) hi = v;
            sum += v;
        }
        /* The overflow word has one bit per channel, at the position of the channel's number, so
           it is tested with `channel` and not with the index c. */
        printf("channel %c (+/-%g V): min %+.3f V  max %+.3f V  mean %+.3f V%s\n", setups[c].name, setups[c].full_scale,
               lo, hi, sum / cap->count, (cap->overflow & (1 << setups[c].channel)) ? "  (over range)" : "");
    }
}

static int write_csv(const struct capture* cap) {
    FILE* file = fopen(CSV_FILE, "w");
    int32_t i;
    if (file == NULL) {
        perror("demo_capture: " CSV_FILE);
        return 0;
    }
    fprintf(file, "time_ns,channel_a_volts,channel_b_volts\n");
    for (i = 0; i < cap->count; ++i)
        fprintf(file, "%.0f,%.6f,%.6f\n", cap->time_ns[i], cap->volts[0][i], cap->volts[1][i]);
    /* Buffered output may only fail when it is flushed, so the result of fclose decides success.
       The comma expression prints the error and yields 0. */
    return fclose(file) == 0 || (perror("demo_capture: " CSV_FILE), 0);
}

/* The width stands for count intervals, not count - 1, so the last sample ends one interval before
   the right edge: at 2000 ns, sample 999 of 1000 lies at x = 839.2 and the edge at 840. */
static double screen_x(const struct capture* cap, double t_ns) {
    return SCREEN_LEFT + (t_ns - cap->time_ns[0]) / (cap->count * cap->interval_ns) * SCREEN_W;
}

/* Centre of the screen is 0 V; +-F spans the eight vertical divisions. */
static double screen_y(double volts, double full_scale) {
    /* SVG's y grows downwards, so the volts are subtracted. On a 2 V scale, 0 V lies at y = 370, 1
       V at 210 and 2 V at the top edge, 50. Values beyond full scale are held at the edge. */
    double y = SCREEN_TOP + SCREEN_H / 2.0 - volts / full_scale * (SCREEN_H / 2.0);
    return y < SCREEN_TOP ? SCREEN_TOP : y > SCREEN_TOP + SCREEN_H ? SCREEN_TOP + SCREEN_H : y;
}

static void svg_graticule(FILE* f) {
    int i;
    fprintf(f, "<rect x='%d' y='%d' width='%d' height='%d' fill='#050a05' stroke='#707070' stroke-width='2'/>\n",
            SCREEN_LEFT, SCREEN_TOP, SCREEN_W, SCREEN_H);
    /* Starts at 1 and stops before X_DIVS because the outline of the rectangle already draws the
       outer edges. */
    for (i = 1; i < X_DIVS; ++i)
        fprintf(f, "<line x1='%d' y1='%d' x2='%d' y2='%d' stroke='#3a3a3a'/>\n", SCREEN_LEFT + i * DIV_PX, SCREEN_TOP,
                SCREEN_LEFT + i * DIV_PX, SCREEN_TOP + SCREEN_H);
    for (i = 1; i < Y_DIVS; ++i)
        fprintf(f, "<line x1='%d' y1='%d' x2='%d' y2='%d' stroke='#3a3a3a'/>\n", SCREEN_LEFT, SCREEN_TOP + i * DIV_PX,
                SCREEN_LEFT + SCREEN_W, SCREEN_TOP + i * DIV_PX);
    /* Minor ticks on the centre axes, five per division. */
    for (i = 1; i < X_DIVS * 5; ++i) {
        /* Multiplied before dividing, so a DIV_PX that is not a multiple of 5 would not add up
           rounding errors across the screen. Here the ticks are 16 px apart. */
        int x = SCREEN_LEFT + i * DIV_PX / 5, y = SCREEN_TOP + SCREEN_H / 2;
        fprintf(f, "<line x1='%d' y1='%d' x2='%d' y2='%d' stroke='#606060'/>\n", x, y - 4, x, y + 4);
    }
    for (i = 1; i < Y_DIVS * 5; ++i) {
        int x = SCREEN_LEFT + SCREEN_W / 2, y = SCREEN_TOP + i * DIV_PX / 5;
        fprintf(f, "<line x1='%d' y1='%d' x2='%d' y2='%d' stroke='#606060'/>\n", x - 4, y, x + 4, y);
    }
}

static void svg_trace(FILE* f, const struct capture* cap, int c) {
    int32_t i;
    fprintf(f, "<polyline fill='none' stroke='%s' stroke-width='1.5' points='", setups[c].colour);
    /* The last point is followed by the quote that closes the points attribute instead of a space,
       so an empty capture would leave the element malformed. */
    for (i = 0; i < cap->count; ++i)
        fprintf(f, "%.1f,%.1f%c", screen_x(cap, cap->time_ns[i]), screen_y(cap->volts[c][i], setups[c].full_scale),
                i + 1 < cap->count ? ' ' : '\'');
    fprintf(f, "/>\n");
}

static void svg_trigger(FILE* f, const struct capture* cap) {
    double y = screen_y(cap->trigger_volts, setups[0].full_scale);
    fprintf(f, "<line x1='%d' y1='%.1f' x2='%d' y2='%.1f' stroke='%s' stroke-dasharray='8,6' opacity='0.8'/>\n",
            SCREEN_LEFT, y, SCREEN_LEFT + SCREEN_W, y, setups[0].colour);
    fprintf(f, "<polygon points='%d,%.1f %d,%.1f %d,%.1f' fill='%s'/>\n", SCREEN_LEFT + SCREEN_W + 2, y,
            SCREEN_LEFT + SCREEN_W + 14, y - 7, SCREEN_LEFT + SCREEN_W + 14, y + 7, setups[0].colour);
    if (cap->trigger_index >= 0) {
        /* The marker stands at time 0 itself, which can fall between two samples, and not at the
           time of trigger_index. */
        double x = screen_x(cap, 0.0);
        fprintf(f, "<line x1='%.1f' y1='%d' x2='%.1f' y2='%d' stroke='#ff7030' stroke-dasharray='3,5'/>\n", x,
                SCREEN_TOP, x, SCREEN_TOP + SCREEN_H);
        fprintf(f, "<polygon points='%.1f,%d %.1f,%d %.1f,%d' fill='#ff7030'/>\n", x - 8, SCREEN_TOP - 14, x + 8,
                SCREEN_TOP - 14, x, SCREEN_TOP - 2);
        fprintf(f, "<text x='%.1f' y='%d' fill='#ff7030' text-anchor='middle'>T</text>\n", x, SCREEN_TOP - 18);
    }
}

static void svg_labels(FILE* f, const struct capture* cap, const char* model) {
    char text[32], level[32];
    int c, y = SCREEN_TOP + SCREEN_H + 30;
    format_volts(level, sizeof level, cap->trigger_volts);
    fprintf(f, "<text x='%d' y='%d' fill='#d0d0d0'>Emulon %s</text>\n", SCREEN_LEFT, SCREEN_TOP - 18, model);
    fprintf(f, "<text x='%d' y='%d' fill='#d0d0d0' text-anchor='end'>Trig A rising %s, %d%%</text>\n",
            SCREEN_LEFT + SCREEN_W, SCREEN_TOP - 18, level, TRIGGER_DELAY);
    for (c = 0; c < CHANNELS; ++c) {
        /* Full scale covers half the screen, so a division is twice full scale over eight: "500
           mV" for 2 V and "1.25 V" for 5 V. */
        format_volts(text, sizeof text, setups[c].full_scale * 2.0 / Y_DIVS);
        fprintf(f, "<text x='%d' y='%d' fill='%s'>%c  %s/div  DC</text>\n", SCREEN_LEFT + c * 220, y, setups[c].colour,
                setups[c].name, text);
    }
    /* 1000 samples of 2000 ns over ten divisions give 200,000 ns, shown as 200 microseconds per
       division. */
    format_time(text, sizeof text, cap->count * cap->interval_ns / X_DIVS, MICRO);
    fprintf(f, "<text x='%d' y='%d' fill='#ffffff' text-anchor='end'>%s/div</text>\n", SCREEN_LEFT + SCREEN_W, y, text);
}

static int write_svg(const struct capture* cap, const char* model) {
    FILE* f = fopen(SVG_FILE, "w");
    int c;
    if (f == NULL) {
        perror("demo_capture: " SVG_FILE);
        return 0;
    }
    fprintf(f,
            "<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' font-family='monospace' "
            "font-size='18'>\n<rect width='100%%' height='100%%' fill='#181818'/>\n",
            SVG_W, SVG_H);
    /* Later SVG elements cover earlier ones, so the grid goes first and the trigger marks and
       labels come after the traces. */
    svg_graticule(f);
    for (c = CHANNELS - 1; c >= 0; --c) svg_trace(f, cap, c); /* A drawn last, on top */
    svg_trigger(f, cap);
    svg_labels(f, cap, model);
    fprintf(f, "</svg>\n");
    return fclose(f) == 0 || (perror("demo_capture: " SVG_FILE), 0);
}

/* Call it once the file has been written, as realpath fails for a path that does not exist. Both
   variants allocate the result, which is freed here; if there is none, the bare name is printed
   and free accepts the null pointer. */
static void print_location(const char* name) {
#ifdef _WIN32
    char* path = _fullpath(NULL, name, 0);
#else
    char* path = realpath(name, NULL);
#endif
    printf("wrote %s\n", path != NULL ? path : name);
    free(path);
}

static int run(int16_t handle) {
    /* Static because its arrays take about 24 kB, which would otherwise lie on the stack. */
    static struct capture cap;
    char model[32] = "";
    int16_t units = EMULON_TIME_NS;

    if (!check(EmulonGetUnitInfo(handle, model, (int16_t)sizeof model, EMULON_INFO_MODEL_NAME), "EmulonGetUnitInfo"))
        return 0;
    printf("opened %s as handle %d\n", model, handle);
    /* The channels are set up before the timebase is chosen, because enabled channels share the
       memory and so affect which timebases can hold the block. */
    if (!configure(handle) || !choose_timebase(handle, &cap.timebase, &cap.interval_ns, &units)) return 0;
    if (!capture_block(handle, cap.timebase) || !read_block(handle, units, &cap)) return 0;
    print_summary(&cap);
    if (!write_csv(&cap) || !write_svg(&cap, model)) return 0;
    print_location(CSV_FILE);
    print_location(SVG_FILE);
    return 1;
}

int main(void) {
    int ok;
    int16_t handle = EmulonOpenUnit(MODEL_INDEX);
    if (!check(handle, "EmulonOpenUnit")) return 1;
    ok = run(handle);
    /* Runs whether or not the capture succeeded. A failure to close is reported but does not
       change the exit code, which follows `ok`. */
    check(EmulonCloseUnit(handle), "EmulonCloseUnit");
    return ok ? 0 : 1;
}
