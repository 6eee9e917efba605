/*
 * Captures four blocks of one second each from channel A and prints each
 * one's lowest and highest count: the program `emulon explore` is shown on
 * in the programmer's guide. As shipped, its error handling has a flaw that
 * the exploration finds: it waits for a capture that EmulonRunBlock refused
 * to start, and it leaves the unit open when a read fails. Built with
 * -DEXPLORE_FIXED it has the handling the guide arrives at.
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

#define MODEL_INDEX 0
#define CAPTURES 4
#define SAMPLES 2000
#define TIMEBASE 19 /* 524.288 us apart: 2000 samples last about a second */
/* A capture may come this much later than its duration before it is given up. */
#define MARGIN_MS 250.0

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

static int check(long result, const char* call) {
    if (result != 0) return 1;
    fprintf(stderr, "explore_capture: %s failed\n", call);
    return 0;
}

static int configure(int16_t unit) {
    char model[32] = "";
    float intervalNs = 0.0f;
    if (!check(EmulonGetUnitInfo(unit, model, (int16_t)sizeof model, EMULON_INFO_MODEL_NAME), "EmulonGetUnitInfo"))
        return 0;
    printf("%s\n", model);
    return check(EmulonSetChannel(unit, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V), "EmulonSetChannel") &&
           check(EmulonSetSiggen(unit, 1, EMULON_CHANNEL_A, 3.0f, 1.0f, 0.0f, EMULON_WAVE_SINE), "EmulonSetSiggen") &&
           check(EmulonSetTrigger(unit, EMULON_CHANNEL_A, 0, EMULON_RISING, 0, 100), "EmulonSetTrigger") &&
           check(EmulonGetTimebase(unit, TIMEBASE, SAMPLES, &intervalNs, NULL, 1, NULL), "EmulonGetTimebase");
}

#ifndef EXPLORE_FIXED

/* One capture: 1 with its counts in values, 0 when the read failed. */
static int capture(int16_t unit, int16_t* values) {
    int32_t durationNs = 0;
    int16_t overflow = 0;
    EmulonRunBlock(unit, SAMPLES, TIMEBASE, 1, &durationNs);
    while (!EmulonReady(unit)) sleep_ms(1);
    return EmulonGetValues(unit, values, NULL, NULL, NULL, &overflow, SAMPLES) == SAMPLES;
}

#else

static double monotonic_ms(void) {
#ifdef _WIN32
    return (double)GetTickCount();
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
#endif
}

/* Waits for the capture started, at most its duration and a margin: 1 when it came. */
static int wait_ready(int16_t unit, int32_t durationNs) {
    const double deadline = monotonic_ms() + durationNs / 1e6 + MARGIN_MS;
    do {
        sleep_ms(1);
        if (EmulonReady(unit)) return 1;
    } while (monotonic_ms() < deadline);
    EmulonStop(unit);
    fprintf(stderr, "explore_capture: the capture did not come in time\n");
    return 0;
}

/* One capture, tried twice: a refused start or a failed read may pass. */
static int capture(int16_t unit, int16_t* values) {
    int attempt;
    for (attempt = 0; attempt < 2; ++attempt) {
        int32_t durationNs = 0;
        int16_t overflow = 0;
        if (!check(EmulonRunBlock(unit, SAMPLES, TIMEBASE, 1, &durationNs), "EmulonRunBlock")) continue;
        if (!wait_ready(unit, durationNs)) continue;
        if (check(EmulonGetValues(unit, values, NULL, NULL, NULL, &overflow, SAMPLES) == SAMPLES, "EmulonGetValues"))
            return 1;
    }
    return 0;
}

#endif

int main(void) {
    static int16_t values[SAMPLES];
    int k, i;
    const int16_t unit = EmulonOpenUnit(MODEL_INDEX);
    if (!check(unit, "EmulonOpenUnit")) return 1;
    if (!configure(unit)) {
        EmulonCloseUnit(unit);
        return 1;
    }
    for (k = 1; k <= CAPTURES; ++k) {
        int16_t lowest = 32767, highest = -32768;
        if (!capture(unit, values)) {
#ifndef EXPLORE_FIXED
            fprintf(stderr, "explore_capture: no data from capture %d\n", k);
            return 0;
#else
            fprintf(stderr, "explore_capture: capture %d failed\n", k);
            EmulonCloseUnit(unit);
            return 1;
#endif
        }
        for (i = 0; i < SAMPLES; ++i) {
            if (values[i] < lowest) lowest = values[i];
            if (values[i] > highest) highest = values[i];
        }
        printf("capture %d: counts %d to %d\n", k, lowest, highest);
    }
    return check(EmulonCloseUnit(unit), "EmulonCloseUnit") ? 0 : 1;
}
