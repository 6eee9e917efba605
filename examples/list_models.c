/* Lists the emulated models, opens a unit of each and prints its information. */
#include <stdio.h>

#include "Emulon.h"

int main(void) {
    char text[80];
    int16_t index;

    EmulonGetUnitInfo(0, text, (int16_t)sizeof text, EMULON_INFO_DRIVER_VERSION);
    printf("Emulon driver %s\n\n", text);
    printf("%-5s %-6s %-10s %-10s %-13s\n", "index", "model", "min count", "max count", "oversampling");
    /* The loop ends at the first index for which the call does not return 1. Until then text holds
       the listed name, which is what the line for a failed open prints. */
    for (index = 0; EmulonGetEmulatedDevices(text, (int32_t)sizeof text, index) == 1; ++index) {
        int32_t minAdc = 0, maxAdc = 0, maxOversample = 0;
        int16_t handle = EmulonOpenUnit(index);
        if (handle == 0) {
            printf("%-5d %-6s could not be opened\n", index, text);
            continue;
        }
        /* Replaces the listed name in text with the one the open unit reports. */
        EmulonGetUnitInfo(handle, text, (int16_t)sizeof text, EMULON_INFO_MODEL_NAME);
        EmulonGetMinMaxADC(handle, &minAdc, &maxAdc);
        EmulonGetMaxOversample(handle, &maxOversample);
        printf("%-5d %-6s %-10d %-10d %-13d\n", index, text, (int)minAdc, (int)maxAdc, (int)maxOversample);
        /* Closing inside the loop keeps at most one unit open at a time, so the listing never
           nears the limit on open units. */
        EmulonCloseUnit(handle);
    }
    return 0;
}
