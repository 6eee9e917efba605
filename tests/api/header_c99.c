/* The public header must compile as C99 on its own. */
#include "Emulon.h"

int emulonHeaderCompilesAsC(void);

int emulonHeaderCompilesAsC(void) {
    int16_t(EMULON_CALL * open)(int16_t) = EmulonOpenUnit;
    return open != 0 && EMULON_TRIGGER_NONE == 5 && EMULON_WAVE_STORED_4 == 8;
}
