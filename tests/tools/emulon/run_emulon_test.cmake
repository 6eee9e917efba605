# Runs the built emulon as a user would, natively or under Wine, and checks
# its outputs, metadata and exit codes.
#   cmake -DEMULON=<program> [-DEMULATOR=wine] -DWORK=<empty folder> -DMODEL_COUNT=<catalogue size>
#         -P run_emulon_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/emulon_runs.cmake)

emulon(models)
expect_success(models)
string(REGEX MATCHALL "[^\n]+\n" lines "${out}")
list(LENGTH lines line_count)
math(EXPR model_count "${line_count} - 1")
if(NOT model_count EQUAL MODEL_COUNT OR NOT out MATCHES "^model +channels +external +bits +fastest +memory[^\n]*\n" OR
   NOT out MATCHES "\nZT9B +2 +yes +8 +1 GS/s +4194304\r?\n" OR NOT out MATCHES "\nZT7QA +4 +no +12 +80 MS/s ")
    message(SEND_ERROR "models: ${out}")
endif()

emulon(--version)
# Both versions read as versions: the driver's file version "1, 0, 6, 0" shows as 1.0.6.0.
if(NOT out MATCHES "^emulon [0-9.]+\r?\ndriver [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\r?\n$")
    message(SEND_ERROR "--version: ${out}")
endif()

emulon(info ZT1A)
expect_success("info ZT1A")
string(REGEX MATCHALL "\n +[0-9]+  [0-9.]+ [mun]?s " timebase_rows "${out}")
list(LENGTH timebase_rows timebase_count)
if(NOT out MATCHES "channels +A\r?\n" OR NOT out MATCHES "ranges A +100 mV, .*, 20 V" OR NOT timebase_count EQUAL 17 OR
   NOT out MATCHES "max samples \\(1 channel\\)  max samples \\(1 channel\\)\r?\n")
    message(SEND_ERROR "info ZT1A (${timebase_count} timebases): ${out}")
endif()

# The same facts as JSON, for scripts.
emulon(models --json)
expect_success("models --json")
string(JSON json_models ERROR_VARIABLE json_error LENGTH "${out}")
string(JSON json_memory ERROR_VARIABLE json_error GET "${out}" 0 max_samples_one_channel)
string(JSON json_external ERROR_VARIABLE json_error GET "${out}" 0 external_trigger)
if(json_error OR NOT json_models EQUAL MODEL_COUNT OR NOT json_memory EQUAL 4194304 OR NOT json_external)
    message(SEND_ERROR "models --json: ${json_error} ${out}")
endif()
emulon(info ZT1A --json)
expect_success("info ZT1A --json")
string(JSON json_timebases ERROR_VARIABLE json_error LENGTH "${out}" timebases)
string(JSON json_ranges ERROR_VARIABLE json_error LENGTH "${out}" ranges_volts A)
string(JSON json_top ERROR_VARIABLE json_error GET "${out}" ranges_volts A 7)
string(JSON json_adc ERROR_VARIABLE json_error GET "${out}" adc min)
if(json_error OR NOT json_timebases EQUAL 17 OR NOT json_ranges EQUAL 8 OR NOT json_top EQUAL 20 OR
   NOT json_adc EQUAL -32768)
    message(SEND_ERROR "info ZT1A --json: ${json_error} ${out}")
endif()

emulon(capture --help)
if(NOT code EQUAL 0 OR NOT out MATCHES "--trigger" OR NOT out MATCHES "Exit codes")
    message(SEND_ERROR "capture --help: exit ${code}: ${out}")
endif()

# A triggered capture of two channels in each file format, with metadata beside each.
set(two_channels capture ZT9B --channel A:range=2V:coupling=dc --channel B:range=5V --siggen A:sine:1kHz:1V
                 --siggen B:stored1:1kHz:1V --trigger A:rising:0.2V:delay=-50 --samples 1k --timebase 11)
emulon(${two_channels} -o capture.csv)
expect_success(csv)
file(STRINGS ${WORK}/capture.csv csv_lines)
list(LENGTH csv_lines csv_count)
list(GET csv_lines 0 csv_header)
if(NOT csv_count EQUAL 1001 OR NOT csv_header STREQUAL "time_ps,A_V,B_V")
    message(SEND_ERROR "capture.csv: ${csv_count} lines, header ${csv_header}")
endif()
list(GET csv_lines 501 csv_at_trigger)
if(NOT csv_at_trigger MATCHES "^0,0\\.[0-9]+,-?[0-9.]+$")
    message(SEND_ERROR "capture.csv: sample 500 is ${csv_at_trigger}")
endif()
expect_json(capture.csv.json model ZT9B)
expect_json(capture.csv.json samples 1000)
expect_json(capture.csv.json "trigger;sample_index" 500)
expect_json(capture.csv.json "trigger;source" A)
expect_json(capture.csv.json "capture;timebase" 11)
expect_json(capture.csv.json "channels;1;range_volts" 5.0)
expect_json(capture.csv.json "channels;1;coupling" dc)
expect_json(capture.csv.json "file;format" csv)
file(READ ${WORK}/capture.csv.json metadata)
if(NOT metadata MATCHES "\"driver_version\": \"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\"" OR
   NOT metadata MATCHES "\"interval_seconds\": 2\\.048e-06" OR NOT metadata MATCHES "\"overflow\": \\[\\]")
    message(SEND_ERROR "capture.csv.json: ${metadata}")
endif()

emulon(${two_channels} -o capture.npy)
expect_success(npy)
file(READ ${WORK}/capture.npy npy_header OFFSET 10 LIMIT 60)
file(SIZE ${WORK}/capture.npy npy_size)
if(NOT npy_header MATCHES "'descr': '<i2'.*'shape': \\(1000, 2\\)" OR NOT npy_size EQUAL 4128)
    message(SEND_ERROR "capture.npy: ${npy_size} bytes, header ${npy_header}")
endif()
expect_json(capture.npy.json "file;format" npy)

emulon(${two_channels} -o screen.dat --format svg)
expect_success(svg)
file(READ ${WORK}/screen.dat svg)
string(REGEX MATCHALL "<polyline" traces "${svg}")
list(LENGTH traces trace_count)
if(NOT svg MATCHES "^<svg " OR NOT trace_count EQUAL 2 OR NOT svg MATCHES "Trig A rising 200 mV, -50%")
    message(SEND_ERROR "screen.dat: ${trace_count} traces")
endif()

# Without --timebase, a block shows a few periods of the slowest signal: 1,000
# samples of 4.096 us hold 4 of 1 kHz (timebase 11 would hold 2).
emulon(capture ZT9B --siggen A:sine:1kHz:1V --siggen B:sine:5kHz:1V --channel A --channel B -o shown.csv)
expect_success("default timebase")
expect_json(shown.csv.json "capture;timebase" 12)

# A scenario's signals count too, and the metadata names the file (with its
# digest), the seed and the signals in force: the scenario locks B at 500 Hz,
# so --siggen B changes nothing, and 3 periods of it need timebase 13.
file(WRITE ${WORK}/signals.json [=[{"version": 1, "seed": 9, "models": {"ZT9B": {"channels": {
    "A": {"wave": "sine", "frequency": 1000, "offset": 0.2}, "B": {"wave": "square", "frequency": 500, "locked": true}}}}}]=])
emulon(capture ZT9B --scenario signals.json --siggen B:sine:50Hz:1V --channel A --channel B -o scenario.csv)
expect_success("a scenario's signals")
expect_json(scenario.csv.json "capture;timebase" 13)
file(SHA256 ${WORK}/signals.json signals_digest)
expect_json(scenario.csv.json "scenario;sha256" ${signals_digest})
expect_json(scenario.csv.json seed 9)
expect_json(scenario.csv.json "signals;1;from" scenario)
expect_json(scenario.csv.json "signals;1;frequency_hz" 500.0)
expect_json(scenario.csv.json "signals;1;locked" ON)
file(READ ${WORK}/scenario.csv.json scenario_metadata)
string(JSON scenario_path GET "${scenario_metadata}" scenario path)
# Absolute, on either system; the offset as the scenario wrote it, not as a float holds it.
if(NOT scenario_path MATCHES [=[^(/|[A-Za-z]:[\/]).*signals\.json$]=] OR
   NOT scenario_metadata MATCHES [=["offset_volts": 0\.2,]=])
    message(SEND_ERROR "scenario.csv.json names scenario ${scenario_path}: ${scenario_metadata}")
endif()
# The shipped example's pulse on the external input swings past its hysteresis: it triggers.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/../../../examples/scenario.json ${CMAKE_CURRENT_LIST_DIR}/../../../examples/pulse.csv
     DESTINATION ${WORK}/example)
emulon(capture ZT9B --scenario example/scenario.json --trigger ext:rising:5V --timeout 1s -o example.csv)
expect_success("a trigger on the example scenario's pulse")
expect_json(example.csv.json "trigger;source" ext)
expect_json(shown.csv.json scenario "")
expect_json(shown.csv.json seed "")

# ETS: 20 cycles on ZT9B divide timebase 0's 1 ns by 20, and the capture says so.
emulon(capture ZT9B --ets 20 --timebase 0 --siggen A:sine:100MHz:1V -o ets.csv)
expect_success(ets)
expect_json(ets.csv.json "capture;ets_cycles" 20)
file(STRINGS ${WORK}/ets.csv ets_lines LIMIT_COUNT 3)
if(NOT ets_lines MATCHES "^time_fs,A_V;0,[-0-9.]+;50000,")
    message(SEND_ERROR "ets.csv begins ${ets_lines}")
endif()

# A block whose times pass 2^31 ps: they keep rising, to the last sample.
emulon(capture ZT9B --siggen A:sine:1kHz:1V --timebase 12 -o wide.csv)
expect_success("wide times")
file(STRINGS ${WORK}/wide.csv wide_lines)
list(GET wide_lines 526 wide_525)
list(GET wide_lines -1 wide_last)
if(NOT wide_525 MATCHES "^2150400000," OR NOT wide_last MATCHES "^4091904000,")
    message(SEND_ERROR "wide.csv: sample 525 is ${wide_525}, the last ${wide_last}")
endif()

# The trigger sample, also where the delay puts it outside the block.
foreach(delay_and_index 50:-500 100:-1000 -100:1000 -50:500)
    string(REPLACE ":" ";" delay_and_index ${delay_and_index})
    list(GET delay_and_index 0 delay)
    list(GET delay_and_index 1 index)
    emulon(capture ZT9B --siggen A:sine:1kHz:1V --trigger A:rising:0V:delay=${delay} --timebase 12 -o delay${delay}.csv)
    expect_success("delay ${delay}")
    expect_json(delay${delay}.csv.json "trigger;sample_index" ${index})
endforeach()
emulon(capture ZT9B --siggen A:sine:1kHz:1V --trigger A:rising:0V:delay=50 --timebase 12)
if(NOT out MATCHES "trigger at sample -500 \\(before the block\\)")
    message(SEND_ERROR "summary of a trigger before the block: ${out}")
endif()

# A second run replaces the files whole, leaving nothing else beside them.
emulon(capture ZT9B --samples 500 -o capture.npy)
expect_success("npy again")
expect_json(capture.npy.json samples 500)
file(GLOB leftovers ${WORK}/*.part-*)
if(leftovers)
    message(SEND_ERROR "left behind: ${leftovers}")
endif()

# Raw counts on stdout for pipes: no metadata file, nothing on stderr.
emulon(capture ZT9B --samples 1k -o - OUTPUT_FILE raw.bin)
expect_success(raw)
file(SIZE ${WORK}/raw.bin raw_size)
if(NOT raw_size EQUAL 2000 OR EXISTS ${WORK}/-.json)
    message(SEND_ERROR "raw stdout: ${raw_size} bytes")
endif()

# Clipping shows in the metadata.
emulon(capture ZT9B --siggen A:square:1kHz:3V --samples 1k --timebase 11 -o clipped.csv)
expect_success(clipped)
expect_json(clipped.csv.json "overflow;0" A)
expect_json(clipped.csv.json "channels;0;overflow" ON)

emulon(stream ZT1B --siggen A:sine:2Hz:1V --interval 1ms --duration 300ms -o stream.csv)
expect_success(stream)
file(STRINGS ${WORK}/stream.csv stream_lines)
list(LENGTH stream_lines stream_count)
list(GET stream_lines 0 stream_header)
list(GET stream_lines 1 stream_first)
if(stream_count LESS 2 OR stream_count GREATER 301 OR NOT stream_header STREQUAL "time_ms,A_V" OR
   NOT stream_first MATCHES "^0,")
    message(SEND_ERROR "stream.csv: ${stream_count} lines, ${stream_header} then ${stream_first}")
endif()
expect_json(stream.csv.json "stream;interval_ms" 1)
# A stream into .npy is written as it reads; the header gets the count at the end.
emulon(stream ZT3A --channel A --channel B --interval 1ms --duration 100ms -o stream.npy)
expect_success(npy-stream)
file(READ ${WORK}/stream.npy npy_header OFFSET 10 LIMIT 118)
file(SIZE ${WORK}/stream.npy npy_bytes)
string(REGEX MATCH "'shape': \\(([0-9]+), 2\\)" npy_shape "${npy_header}")
set(npy_rows "${CMAKE_MATCH_1}")
if(npy_rows STREQUAL "")
    set(npy_rows 0)
endif()
math(EXPR npy_expected "128 + ${npy_rows} * 4")
if(npy_rows LESS 1 OR NOT npy_bytes EQUAL npy_expected)
    message(SEND_ERROR "stream.npy: ${npy_bytes} bytes, header ${npy_header}")
endif()
expect_json(stream.npy.json samples "${npy_rows}")

# CSV on stdout goes out line by line as the stream reads: seeded, the same
# lines as the file written at the end.
set(ENV{EMULON_SEED} 11)
emulon(stream ZT1B --siggen A:sine:2Hz:1V --interval 1ms --duration 100ms -o seeded.csv)
expect_success(seeded-stream)
emulon(stream ZT1B --siggen A:sine:2Hz:1V --interval 1ms --duration 100ms -o - --format csv OUTPUT_FILE live.csv)
expect_success(live-stream)
unset(ENV{EMULON_SEED})
expect_json(seeded.csv.json seed 11)
# --seed is EMULON_SEED for the tool's own unit.
emulon(stream ZT1B --siggen A:sine:2Hz:1V --interval 1ms --duration 100ms --seed 11 -o flagged.csv)
expect_success(flagged-stream)
expect_json(flagged.csv.json seed 11)
file(READ ${WORK}/flagged.csv flagged_csv)
file(READ ${WORK}/seeded.csv seeded_csv)
if(NOT flagged_csv STREQUAL seeded_csv)
    message(SEND_ERROR "a stream with --seed 11 differs from one with EMULON_SEED=11")
endif()
file(READ ${WORK}/live.csv live_csv)
if(NOT live_csv STREQUAL seeded_csv OR NOT live_csv MATCHES "^time_ms,A_V\n0,")
    message(SEND_ERROR "a CSV stream on stdout differs from its file:\n${live_csv}\n--- file:\n${seeded_csv}")
endif()

# --scenario: the unit opens with a version-2 scenario; a fault says what it did,
# and a fast clock streams a second of the unit's time in a tenth of one. Ten
# times, not more: a read hands out at most the latest 65,536 samples (the most
# the tool asks for), so a first read that comes later than 65.5 s of the unit's
# time misses the start. At ten times that is 6.5 s of wall time, far more than
# a loaded machine holds the tool back; at a hundred times, a stall of 0.66 s.
file(WRITE ${WORK}/fails.json [=[{"version": 2, "models": {"ZT9B": {"faults": [
    {"fail": {"function": "EmulonRunBlock", "calls": [1]}}]}}}]=])
expect_failure(1 "EmulonRunBlock refused the capture: injected fault: call 1 of EmulonRunBlock fails"
               capture ZT9B --scenario fails.json)
file(WRITE ${WORK}/fast.json [=[{"version": 2, "models": {"*": {"clock": 10}}}]=])
emulon(stream ZT1B --interval 1ms --duration 1s --scenario fast.json -o fast.csv)
expect_success("stream with a fast clock")
file(STRINGS ${WORK}/fast.csv fast_lines)
list(LENGTH fast_lines fast_count)
if(NOT fast_count EQUAL 1001)
    message(SEND_ERROR "fast.csv: ${fast_count} lines, expected a header and 1000 samples")
endif()

# Over a second, but stderr is no terminal here: no progress line.
emulon(capture ZT1A --samples 1k --timebase 16 -o slow.npy)
expect_success("capture longer than a second")

# On a terminal (script gives the tool one, on Linux) the same capture shows
# its progress, unless --quiet.
find_program(script_program script)
if(NOT EMULATOR AND script_program)
    foreach(quiet "" --quiet)
        execute_process(COMMAND ${script_program} -qec "${EMULON} capture ZT1A --samples 1k --timebase 16 ${quiet} -o tty.npy"
                                /dev/null WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE terminal)
        if(NOT code EQUAL 0 OR (quiet STREQUAL "" AND NOT terminal MATCHES "capturing 100% of 1\\.3 s") OR
           (quiet AND terminal MATCHES "capturing"))
            message(SEND_ERROR "capture ${quiet} on a terminal: exit ${code}: ${terminal}")
        endif()
    endforeach()
endif()

expect_failure(2 "unknown model 'XX'; the models are ZT9B, ZT9A" capture XX)
expect_failure(2 "--samples: '10x'" capture ZT9B --samples 10x)
expect_failure(2 "unknown option --bogus" capture ZT9B --bogus)
expect_failure(2 "--seed: 'x' is not a whole number from 0 to 18446744073709551615" capture ZT9B --seed x)
# Every run refuses alike when no channel is enabled, the panel's too.
foreach(command capture stream)
    expect_failure(2 "no channel is enabled; a capture needs one" ${command} ZT9B --channel A:off)
endforeach()
expect_failure(3 "range 50 V refused on channel A: ZT9B allows 100 mV, 200 mV, .*, 20 V"
               capture ZT9B --channel A:range=50V -o refused.csv)
expect_failure(3 "channel C refused: ZT9B has channels A, B" capture ZT9B --channel C)
expect_failure(3 "ext refused: ZT7QA has no external trigger input" capture ZT7QA --trigger ext:rising:0V)
expect_failure(3 "timebase 30 refused: ZT9B has timebases 0 to 19" capture ZT9B --timebase 30)
expect_failure(3 "timebase 0 refused with 2 channels enabled: the fastest ZT9B allows for them is 1"
               capture ZT9B --channel A --channel B --timebase 0)
expect_failure(3 "ZT3B holds at most 3840" capture ZT3B --channel A --channel B --samples 4k --timebase 2)
expect_failure(3 "oversampling 17 refused: ZT9B allows 0 to 16" capture ZT9B --oversample 17)
expect_failure(3 "--ets 21 refused: ZT9B takes 1 to 20 ETS cycles" capture ZT9B --ets 21)
expect_failure(3 "--ets refused: ZT3A has no equivalent-time sampling" capture ZT3A --ets 2)
expect_failure(2 "--ets: '0' is outside 1 to 32767" capture ZT9B --ets 0)
expect_failure(3 "amplitude 200 V.*up to 100 V" capture ZT9B --siggen A:sine:1kHz:200V)
expect_failure(3 "trigger level 3 V refused: beyond the \\+/-2 V range of A" capture ZT9B --trigger A:rising:3V)
expect_failure(3 "delay -150% refused" capture ZT9B --trigger A:rising:0V:delay=-150)
expect_failure(4 "no trigger within 200 ms" capture ZT9B --siggen A:sine:1kHz:0.5V --trigger A:rising:0.8V
               --timeout 0.2s -o timeout.csv)
# A swing smaller than the hysteresis never triggers, and the message says why.
expect_failure(4 "after falling below -328.125 mV \\(the hysteresis of ZT9B is 21 converter steps, 328.125 mV"
               capture ZT9B --siggen A:sine:1kHz:0.3V --trigger A:rising:0V --timeout 0.2s)
foreach(left refused.csv timeout.csv)
    if(EXISTS ${WORK}/${left})
        message(SEND_ERROR "a failed capture wrote ${left}")
    endif()
endforeach()

# Scenario files, checked by the library's own parser.
file(WRITE ${WORK}/good.json [[{"version": 1, "seed": 7, "models": {"ZT9B": {"channels": {"A": {"wave": "sine", "frequency": 1000}}}, "ZT3A": {"unplugged": true}, "*": {}}}]])
emulon(scenario check good.json)
if(NOT code EQUAL 0 OR NOT out MATCHES "good.json: a valid scenario for ZT3A \\(unplugged\\), ZT9B and every other model; seed 7")
    message(SEND_ERROR "scenario check good.json: exit ${code}: ${out}${err}")
endif()
# Each entry's inputs, clock and faults, one line each.
file(WRITE ${WORK}/faulty.json [=[{"version": 2, "models": {"ZT9B": {"clock": 100, "channels": {"EXT": {"wave": "square", "locked": true}},
    "faults": [{"fail": {"function": "EmulonRunBlock", "calls": [5, 2]}}, {"drop": {"every_ms": 0.1, "for_ms": 0.05}},
               {"ready": {"never": true}}, {"unplug": {"after_captures": 3}}]},
    "*": {"faults": [{"delay": {"function": "EmulonOpenUnit", "ms": 800}}, {"fail": {"function": "EmulonStop", "probability": 0.5}}]}}}]=])
emulon(scenario check faulty.json)
string(CONCAT faulty_pattern "faulty.json: a valid scenario for ZT9B and every other model\r?\n"
    "  ZT9B: inputs EXT \\(locked\\); clock 100; faults: unplug after capture 3; fail EmulonRunBlock on calls 2, 5; never ready; drop the last 0.05 ms of every 0.1 ms\r?\n"
    "  every other model: no inputs; clock 1; faults: fail EmulonStop with probability 0.5; delay EmulonOpenUnit by 800 ms")
if(NOT code EQUAL 0 OR NOT out MATCHES "^${faulty_pattern}\r?\n$")
    message(SEND_ERROR "scenario check faulty.json: exit ${code}: ${out}${err}")
endif()
file(WRITE ${WORK}/bad.json "{\"version\": 1,\n \"models\": {\"ZT9B\": {\"channels\": {\"A\": {\"wave\": \"wobble\"}}}}}\n")
expect_failure(2 "bad.json.*wobble" scenario check bad.json)
expect_failure(2 "missing.json" scenario check missing.json)
file(WRITE ${WORK}/bad2.json [=[{"version": 2, "models": {"ZT9B": {"faults": [{"drop": {"every_ms": 5, "for_ms": 5}}]}}}]=])
expect_failure(2 "models.ZT9B.faults\\[0\\].drop.for_ms: 5 is not below every_ms 5" scenario check bad2.json)

# A refused open gives the driver's own reason, read from a trace the tool
# keeps for itself, or from the user's trace when one is named.
file(WRITE ${WORK}/unplugged.json [[{"version": 1, "models": {"ZT9B": {"unplugged": true}}}]])
set(ENV{EMULON_SCENARIO} unplugged.json)
expect_failure(1 "EmulonOpenUnit refused model ZT9B: ZT9B is unplugged in the scenario" capture ZT9B)
unset(ENV{EMULON_SCENARIO})
set(ENV{EMULON_SEED} abc)
expect_failure(1 "refused model ZT1A: EMULON_SEED \"abc\" is not a whole number" info ZT1A)
set(ENV{EMULON_TRACE} ${WORK}/user-trace.jsonl)
expect_failure(1 "refused model ZT1A: EMULON_SEED \"abc\"" info ZT1A)
file(STRINGS ${WORK}/user-trace.jsonl user_trace REGEX "EmulonOpenUnit")
if(NOT user_trace MATCHES "\"result\":0")
    message(SEND_ERROR "the user's trace lacks the refused open: ${user_trace}")
endif()
unset(ENV{EMULON_TRACE})
unset(ENV{EMULON_SEED})

if(NOT EMULATOR AND EXISTS /dev/full)
    # Every command whose stdout fills up says so, once, and fails.
    file(WRITE ${WORK}/good.json [[{"version": 1}]])
    foreach(command "models" "--version" "--help" "capture --help" "info ZT9B" "capture ZT9B" "capture ZT9B -o -"
                    "stream ZT1B --duration 50ms" "scenario check good.json")
        separate_arguments(arguments UNIX_COMMAND "${command}")
        execute_process(COMMAND ${EMULON} ${arguments} WORKING_DIRECTORY ${WORK} OUTPUT_FILE /dev/full
                        RESULT_VARIABLE code ERROR_VARIABLE err)
        if(NOT code EQUAL 1 OR NOT err MATCHES "^emulon: cannot write stdout: No space left on device\n$")
            message(SEND_ERROR "${command} on a full disk: exit ${code}, stderr: ${err}")
        endif()
    endforeach()

    # A device gets no metadata file beside it.
    emulon(capture ZT9B -o /dev/null --format csv)
    expect_success("capture to /dev/null")
    if(EXISTS /dev/null.json AND NOT IS_DIRECTORY /dev/null.json)
        file(REMOVE /dev/null.json)
        message(SEND_ERROR "capture to /dev/null wrote /dev/null.json")
    endif()
endif()

# An unknown model's name of any length is quoted in part.
string(REPEAT x 5000 long_name)
emulon(capture ${long_name})
string(LENGTH "${err}" err_length)
if(NOT code EQUAL 2 OR err_length GREATER 400 OR NOT err MATCHES "unknown model 'x+\\.\\.\\.'")
    message(SEND_ERROR "capture with a ${err_length}-byte error: exit ${code}")
endif()
