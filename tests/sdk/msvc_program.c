/*
 * A program as MSVC's compiler would build it, compiled by clang in MSVC mode
 * and linked by lld-link against Emulon.lib, without a C runtime. It refers to
 * every function of the header, so its object file names each as MSVC does,
 * captures a block, and exits with 0 when the whole block arrived.
 */
#include "Emulon.h"

/* MSVC-mode objects that use floating point refer to this runtime symbol. */
int _fltused = 0;

typedef void (*AnyFunction)(void);

/* Every function the header declares, listed from the header by
 * msvc_import_library.sh. */
static volatile AnyFunction everyFunction[] = {
#include "header_functions.inc"
};

#define SAMPLES 1000

/* The process entry point, called as WINAPI with the process environment block. */
int EMULON_CALL entry(void* environmentBlock) {
    int16_t values[SAMPLES];
    int32_t count = 0;
    unsigned long polls;
    unsigned i;
    int16_t unit;

    (void)environmentBlock;
    for (i = 0; i < sizeof everyFunction / sizeof everyFunction[0]; ++i) {
        if (everyFunction[i] == 0) return 3;
    }
    unit = EmulonOpenUnit(0);
    if (unit == 0) return 2;
    EmulonSetChannel(unit, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V);
    EmulonSetSiggen(unit, 1, EMULON_CHANNEL_A, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SINE);
    if (EmulonRunBlock(unit, SAMPLES, 10, 1, 0) == 1) {
        /* Ready takes a few milliseconds; the bound only ends a capture that never completes. */
        for (polls = 0; polls < 4000000000UL && !EmulonReady(unit); ++polls) {
        }
        count = EmulonGetValues(unit, values, 0, 0, 0, 0, SAMPLES);
    }
    EmulonCloseUnit(unit);
    return count == SAMPLES ? 0 : 1;
}
