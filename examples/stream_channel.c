/*
 * Streams channel A of a single-channel emulated model for about three
 * seconds, reading every 100 ms, and compares the number of values received
 * with the number the elapsed time calls for.
 */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L /* nanosleep and clock_gettime */
#endif

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "Emulon.h"

#define MODEL_INDEX 10
#define RANGE EMULON_RANGE_5V
#define FULL_SCALE_VOLTS 5.0
#define SIGNAL_HZ 2.0f
#define SIGNAL_VOLTS 2.0f
#define SAMPLE_INTERVAL_MS 1
#define RUN_MS 3000
#define READ_EVERY_MS 100
#define BUFFER_SAMPLES 10000

static void sleep_ms(unsigned ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    struct timespec delay;
    delay.tv_sec = (time_t)(ms / 1000u);
    delay.tv_nsec = (long)(ms % 1000u) * 1000000L;
    nanosleep(&delay, NULL);
#endif
}

/* Milliseconds from an arbitrary start; immune to changes of the wall clock. */
static double monotonic_ms(void) {
#ifdef _WIN32
    return (double)GetTickCount();
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
#endif
}

static int check(long result, const char* call) {
    if (result != 0) return 1;
    fprintf(stderr, "stream_channel: %s failed\n", call);
    return 0;
}

static int configure(int16_t handle) {
    char model[32] = "";
    if (!check(EmulonGetUnitInfo(handle, model, (int16_t)sizeof model, EMULON_INFO_MODEL_NAME), "EmulonGetUnitInfo"))
        return 0;
    printf("streaming %s channel A: %g Hz sine of %g V on +/-%g V, %d ms per sample\n", model, SIGNAL_HZ, SIGNAL_VOLTS,
           FULL_SCALE_VOLTS, SAMPLE_INTERVAL_MS);
    if (!check(EmulonSetChannel(handle, EMULON_CHANNEL_A, 1, 1, RANGE), "EmulonSetChannel")) return 0;
    return check(EmulonSetSiggen(handle, 1, EMULON_CHANNEL_A, SIGNAL_HZ, SIGNAL_VOLTS, 0.0f, EMULON_WAVE_SINE),
                 "EmulonSetSiggen");
}

/* Reads what arrived since the previous read and prints one line about it.
 * Returns the number of values; a read with nothing new also gives 0. */
static int32_t read_once(int16_t handle, int index, int32_t max_adc, int32_t* next_time) {
    static int32_t times[BUFFER_SAMPLES];
    static int16_t values[BUFFER_SAMPLES];
    int16_t overflow = 0;
    int32_t n, i;
    double lo, hi;

    n = EmulonGetTimesAndValues(handle, times, values, NULL, NULL, NULL, &overflow, EMULON_TIME_MS, BUFFER_SAMPLES);
    if (n <= 0) {
        printf("read %2d: no values\n", index);
        return 0;
    }
    lo = hi = values[0];
    for (i = 1; i < n; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    printf("read %2d: %5ld values, %5ld..%5ld ms, min %+.3f V, max %+.3f V%s", index, (long)n, (long)times[0],
           (long)times[n - 1], lo / max_adc * FULL_SCALE_VOLTS, hi / max_adc * FULL_SCALE_VOLTS,
           overflow ? "  (over range)" : "");
    /* Consecutive reads should join up: a jump means values were lost or repeated. */
    if (*next_time >= 0 && times[0] != *next_time) printf("  (expected to start at %ld ms)", (long)*next_time);
    printf("\n");
    *next_time = times[n - 1] + SAMPLE_INTERVAL_MS;
    return n;
}

static int stream(int16_t handle) {
    int32_t min_adc = 0, max_adc = 0, next_time = -1;
    long total = 0, expected;
    double start, elapsed = 0.0;
    int reads = 0;

    if (!configure(handle)) return 0;
    if (!check(EmulonGetMinMaxADC(handle, &min_adc, &max_adc), "EmulonGetMinMaxADC")) return 0;
    start = monotonic_ms();
    if (!check(EmulonRunStreaming(handle, SAMPLE_INTERVAL_MS, 0, 0), "EmulonRunStreaming")) return 0;
    while (elapsed < RUN_MS) {
        sleep_ms(READ_EVERY_MS);
        total += read_once(handle, ++reads, max_adc, &next_time);
        elapsed = monotonic_ms() - start;
    }
    check(EmulonStop(handle), "EmulonStop");

    expected = (long)(elapsed / SAMPLE_INTERVAL_MS);
    printf("received %ld values in %d reads over %.0f ms; expected %ld (%.1f%%)\n", total, reads, elapsed, expected,
           expected > 0 ? 100.0 * (double)total / (double)expected : 0.0);
    if (total == 0) {
        fprintf(stderr, "stream_channel: streaming delivered no values\n");
        return 0;
    }
    return 1;
}

int main(void) {
    int ok;
    int16_t handle = EmulonOpenUnit(MODEL_INDEX);
    if (!check(handle, "EmulonOpenUnit")) return 1;
    ok = stream(handle);
    check(EmulonCloseUnit(handle), "EmulonCloseUnit");
    return ok ? 0 : 1;
}
