/*
 * A program with one known flaw, chosen by its argument, for the explorer's
 * tests: each flaw shows under one kind of fault.
 *   crash    dereferences the unit it did not get when the open is refused
 *   hang     waits for a capture without a limit, sleeping between polls
 *   spin     waits for a capture without a limit or a pause
 *   leak     leaves its unit open, exiting 0, when a read fails
 *   survive  handles every fault: closes its unit and exits 1 when it must
 */
#if !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "Emulon.h"

#define SAMPLES 1000
#define TIMEBASE 16

static void sleep_ms(long ms) {
    struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&delay, NULL);
}

static int fail(int16_t unit, const char* what) {
    fprintf(stderr, "flawed_subject: %s\n", what);
    EmulonCloseUnit(unit);
    return 1;
}

int main(int argc, char** argv) {
    static int16_t values[SAMPLES];
    const char* flaw = argc > 1 ? argv[1] : "survive";
    int16_t overflow = 0;
    int polls;
    int16_t unit = EmulonOpenUnit(0);
    if (unit == 0) {
        if (strcmp(flaw, "crash") == 0) {
            int16_t* volatile units = NULL;
            return units[unit];
        }
        fprintf(stderr, "flawed_subject: no unit\n");
        return 1;
    }
    if (!EmulonSetChannel(unit, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V)) return fail(unit, "no channel");
    if (!EmulonRunBlock(unit, SAMPLES, TIMEBASE, 1, NULL)) return fail(unit, "no capture");
    if (strcmp(flaw, "hang") == 0) {
        while (!EmulonReady(unit)) sleep_ms(5);
    } else if (strcmp(flaw, "spin") == 0) {
        while (!EmulonReady(unit)) {
        }
    } else {
        for (polls = 0; !EmulonReady(unit); ++polls) {
            if (polls == 500) {
                EmulonStop(unit);
                return fail(unit, "no capture in time");
            }
            sleep_ms(2);
        }
    }
    if (EmulonGetValues(unit, values, NULL, NULL, NULL, &overflow, SAMPLES) != SAMPLES) {
        if (strcmp(flaw, "leak") == 0) return 0;
        return fail(unit, "no values");
    }
    if (!EmulonCloseUnit(unit)) return 1;
    printf("read %d values\n", SAMPLES);
    return 0;
}
