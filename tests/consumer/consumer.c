/* A program that uses the installed SDK: opens a unit, captures a block and
 * prints how many samples it read. Exits 0 only if the whole block arrived. */
#include <stdio.h>
#include <time.h>

#include "Emulon.h"

#define SAMPLES 1000

int main(void) {
    int16_t values[SAMPLES];
    int32_t count = 0;
    time_t deadline = time(NULL) + 30;
    int16_t unit = EmulonOpenUnit(0);

    if (unit == 0) return 2;
    EmulonSetChannel(unit, EMULON_CHANNEL_A, 1, 1, EMULON_RANGE_2V);
    EmulonSetSiggen(unit, 1, EMULON_CHANNEL_A, 1000.0f, 1.0f, 0.0f, EMULON_WAVE_SINE);
    if (EmulonRunBlock(unit, SAMPLES, 10, 1, NULL) == 1) {
        while (!EmulonReady(unit) && time(NULL) < deadline) {
        }
        count = EmulonGetValues(unit, values, NULL, NULL, NULL, NULL, SAMPLES);
    }
    EmulonCloseUnit(unit);
    printf("captured %d samples\n", (int)count);
    return count == SAMPLES ? 0 : 1;
}
