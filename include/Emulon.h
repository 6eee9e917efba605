/*
 * Emulon: driver library of an emulated PC oscilloscope.
 *
 * Eighteen flat, handle-based functions. A unit handle is 1 to 22; every
 * function that fails returns 0 and leaves the unit as it was. Output
 * pointers may be null and are then not written. The functions are to be
 * called from one thread at a time.
 */
#ifndef EMULON_H
#define EMULON_H

#include <stdint.h>

/* The calling convention of every function: stdcall on 32-bit Windows. */
#if defined(_WIN32) && !defined(_WIN64)
#define EMULON_CALL __stdcall
#else
#define EMULON_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of units that may be open at once; handles run from 1 to this. */
#define EMULON_MAX_UNITS 22

/* Channel numbers (EmulonSetChannel, EmulonSetSiggen). */
enum { EMULON_CHANNEL_A = 0, EMULON_CHANNEL_B = 1, EMULON_CHANNEL_C = 2, EMULON_CHANNEL_D = 3 };

/* Range indices: the full scale of a channel, -F to +F. */
enum {
    EMULON_RANGE_10MV = 0,
    EMULON_RANGE_20MV = 1,
    EMULON_RANGE_50MV = 2,
    EMULON_RANGE_100MV = 3,
    EMULON_RANGE_200MV = 4,
    EMULON_RANGE_500MV = 5,
    EMULON_RANGE_1V = 6,
    EMULON_RANGE_2V = 7,
    EMULON_RANGE_5V = 8,
    EMULON_RANGE_10V = 9,
    EMULON_RANGE_20V = 10,
    EMULON_RANGE_50V = 11,
    EMULON_RANGE_100V = 12,
    EMULON_RANGE_200V = 13,
    EMULON_RANGE_400V = 14
};

/* Time units of sample times (EmulonGetTimebase, EmulonGetTimesAndValues). */
enum {
    EMULON_TIME_FS = 0,
    EMULON_TIME_PS = 1,
    EMULON_TIME_NS = 2,
    EMULON_TIME_US = 3,
    EMULON_TIME_MS = 4,
    EMULON_TIME_S = 5
};

/* Trigger sources (EmulonSetTrigger): a channel number, or one of these. */
enum { EMULON_TRIGGER_EXTERNAL = 4, EMULON_TRIGGER_NONE = 5 };

/* The external trigger input has no channel settings: its threshold and
 * hysteresis counts are read on this fixed range (20 V full scale). */
#define EMULON_EXTERNAL_TRIGGER_RANGE EMULON_RANGE_20V

/* Limits of EmulonSetTrigger: the delay runs from -EMULON_MAX_TRIGGER_DELAY to
 * EMULON_MAX_TRIGGER_DELAY percent, the auto-trigger time from 0 to
 * EMULON_MAX_AUTO_TRIGGER_MS. */
#define EMULON_MAX_TRIGGER_DELAY 100
#define EMULON_MAX_AUTO_TRIGGER_MS 1000

/* Limits of EmulonSetSiggen: 0 <= frequency <= EMULON_MAX_SIGGEN_FREQUENCY (Hz),
 * 0 < amplitude <= EMULON_MAX_SIGGEN_AMPLITUDE (V) and |offset| <=
 * EMULON_MAX_SIGGEN_OFFSET (V). */
#define EMULON_MAX_SIGGEN_FREQUENCY 1e11
#define EMULON_MAX_SIGGEN_AMPLITUDE 100.0
#define EMULON_MAX_SIGGEN_OFFSET 100.0

/* Trigger directions. */
enum { EMULON_RISING = 0, EMULON_FALLING = 1 };

/* ETS modes: both "on" modes behave alike. */
enum { EMULON_ETS_OFF = 0, EMULON_ETS_FAST = 1, EMULON_ETS_SLOW = 2 };

/* Wave types of the simulated signal sources (EmulonSetSiggen). */
enum {
    EMULON_WAVE_SINE = 0,
    EMULON_WAVE_SQUARE = 1,
    EMULON_WAVE_TRIANGLE = 2,
    EMULON_WAVE_RAMP_UP = 3,
    EMULON_WAVE_RAMP_DOWN = 4,
    EMULON_WAVE_STORED_1 = 5,
    EMULON_WAVE_STORED_2 = 6,
    EMULON_WAVE_STORED_3 = 7,
    EMULON_WAVE_STORED_4 = 8
};

/* Information codes (EmulonGetUnitInfo). */
enum { EMULON_INFO_DRIVER_VERSION = 0, EMULON_INFO_MODEL_NAME = 1 };

/* Closes a unit, ending its worker threads. Returns 1, or 0 if the handle
 * names no open unit. */
int16_t EMULON_CALL EmulonCloseUnit(int16_t handle);

/* Copies the name of emulated model deviceIndex (0 to 11) into string, at
 * most stringLength - 1 characters and a terminator. Returns 1, or 0 for an
 * index that names no model. */
int16_t EMULON_CALL EmulonGetEmulatedDevices(char* string, int32_t stringLength, int16_t deviceIndex);

/* Writes the largest oversampling factor of the unit. Returns 1, or 0 for a
 * handle that names no open unit. */
int16_t EMULON_CALL EmulonGetMaxOversample(int16_t handle, int32_t* maxOversample);

/* Writes the smallest and largest ADC count the unit delivers. Returns 1, or
 * 0 for a handle that names no open unit. */
int16_t EMULON_CALL EmulonGetMinMaxADC(int16_t handle, int32_t* minAdc, int32_t* maxAdc);

/* Reports the sample interval (ns), the finest time unit and the samples per
 * channel that fit the memory for a timebase, using the unit's channels and
 * ETS settings. Returns 1, or 0 when the request is not allowed. */
int16_t EMULON_CALL EmulonGetTimebase(int16_t handle, int16_t timebase, int32_t sampleCount, float* timeInterval,
                                      int16_t* timeUnits, int16_t oversample, int32_t* maxSamples);

/* As EmulonGetTimebase, for the channel set and ETS settings given instead of
 * the unit's. Returns 1, or 0 when the request is not allowed. */
int16_t EMULON_CALL EmulonGetTimebaseStateless(int16_t handle, int16_t channelMask, int16_t etsMode, int16_t etsCycles,
                                               int16_t timebase, int32_t sampleCount, float* timeInterval,
                                               int16_t* timeUnits, int16_t oversample, int32_t* maxSamples);

/* Reads up to sampleCount values per enabled channel, with their times in
 * timeUnits (milliseconds since the start when streaming). Returns the number
 * of values per channel: 0 on failure, and also for a streaming read that
 * finds no new interval. */
int32_t EMULON_CALL EmulonGetTimesAndValues(int16_t handle, int32_t* times, int16_t* bufferA, int16_t* bufferB,
                                            int16_t* bufferC, int16_t* bufferD, int16_t* overflow, int16_t timeUnits,
                                            int32_t sampleCount);

/* Copies the driver version (info 0) or the unit's model name (info 1) into
 * string. Returns the number of characters written (the smaller of the text
 * length and stringLength), or 0 when nothing was written. */
int16_t EMULON_CALL EmulonGetUnitInfo(int16_t handle, char* string, int16_t stringLength, int16_t info);

/* EmulonGetTimesAndValues without times. Returns the number of values per
 * channel, or 0 on failure. */
int32_t EMULON_CALL EmulonGetValues(int16_t handle, int16_t* bufferA, int16_t* bufferB, int16_t* bufferC,
                                    int16_t* bufferD, int16_t* overflow, int32_t sampleCount);

/* Opens a unit of emulated model deviceIndex (0 to 11). Returns its handle,
 * the lowest free one, or 0 when the index names no model, all units are
 * open or memory ran out. */
int16_t EMULON_CALL EmulonOpenUnit(int16_t deviceIndex);

/* Returns 1 when the block capture is complete, 0 while it is not (or for a
 * handle that names no open unit). */
int16_t EMULON_CALL EmulonReady(int16_t handle);

/* Starts a block capture of sampleCount samples per channel; writes its
 * duration in ns to captureTime (0 for an oversample of 0, which otherwise
 * counts as 1). Returns 1, or 0 when the timebase check fails. Ends streaming
 * in either case. */
int16_t EMULON_CALL EmulonRunBlock(int16_t handle, int32_t sampleCount, int16_t timebase, int16_t oversample,
                                   int32_t* captureTime);

/* Starts streaming at sampleIntervalMs per sample; windowed > 0 makes each
 * read return the latest window. reserved is ignored. Returns 1, or 0 on
 * failure. */
int16_t EMULON_CALL EmulonRunStreaming(int16_t handle, int16_t sampleIntervalMs, int32_t reserved, int16_t windowed);

/* Enables (enabled != 0) or disables a channel, selects DC coupling
 * (dcCoupled > 0) and its range index. Returns 1, or 0 on failure. */
int16_t EMULON_CALL EmulonSetChannel(int16_t handle, int16_t channel, int16_t enabled, int16_t dcCoupled,
                                     int16_t range);

/* Switches ETS off (mode 0) or on with etsCycles cycles. reserved is
 * ignored. Returns the ETS interval in units of 1e-16 s while ETS is on, 0
 * when it is off or the call failed. */
int32_t EMULON_CALL EmulonSetEts(int16_t handle, int16_t mode, int16_t reserved, int16_t etsCycles);

/* Switches the simulated signal of a channel (or of the external input, as
 * channel number channelCount) on or off and sets its waveform. A stored
 * waveform spans two periods of frequency, keeps its recorded levels (the
 * amplitude scales only the noise) and takes its mean as offset. Returns 1, or
 * 0 when the unit, the channel or the waveform is refused; on/off is applied
 * even then. */
int32_t EMULON_CALL EmulonSetSiggen(int16_t handle, int16_t on, int16_t channel, float frequency, float amplitude,
                                    float offset, int16_t waveType);

/* Chooses the trigger source, threshold (counts), direction, delay (percent
 * of the block, -100 to 100) and auto-trigger time (0 to 1000 ms, 0 none).
 * EMULON_TRIGGER_NONE ignores the other arguments. Returns 1, or 0 on
 * failure. */
int16_t EMULON_CALL EmulonSetTrigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                                     int16_t delay, int16_t autoTriggerMs);

/* Ends any block capture or streaming. Returns 1, or 0 for a handle that
 * names no open unit. */
int16_t EMULON_CALL EmulonStop(int16_t handle);

#ifdef __cplusplus
}
#endif

#endif /* EMULON_H */
