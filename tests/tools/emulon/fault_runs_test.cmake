# The tool under a scenario's faults, natively or under Wine: each fault is
# reported as the fault, with exit code 1, at the first call it refuses; a
# stream keeps what it read before. The unit clock runs the unit's time fast.
#   cmake -DEMULON=<program> [-DEMULATOR=wine] -DWORK=<empty folder> -P fault_runs_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/emulon_runs.cmake)

# A run of ZT9B under ENTRY (its version-2 model entry) that must fail with
# exit code 1 and the pattern on stderr. A run that waits out an hour's
# --timeout or --duration instead of ending at the fault is stopped at 60 s.
set(fault_case_count 0)
function(fault_case entry pattern)
    math(EXPR number "${fault_case_count} + 1")
    set(fault_case_count ${number} PARENT_SCOPE)
    file(WRITE ${WORK}/fault${number}.json "{\"version\": 2, \"models\": {\"ZT9B\": ${entry}}}")
    expect_failure(1 "${pattern}" ${ARGN} --scenario fault${number}.json TIMEOUT 60)
endfunction()

set(unplugged_at_once [=[{"faults": [{"unplug": {"after_ms": 0}}]}]=])
set(unplugged_by_capture [=[{"faults": [{"unplug": {"after_captures": 1}}]}]=])
set(unit "unit 1 \\(ZT9B\\)")

# A setting refused by a fault names the fault, not what the model allows.
fault_case(${unplugged_at_once} "EmulonSetChannel refused channel A: injected fault: ${unit} was unplugged 0 ms after its open"
           capture ZT9B --channel A:range=5V)
fault_case([=[{"faults": [{"fail": {"function": "EmulonSetSiggen", "calls": [1]}}]}]=]
           "EmulonSetSiggen refused the signal of A: injected fault: call 1 of EmulonSetSiggen fails"
           capture ZT9B --siggen A:sine:1kHz:1V)
fault_case([=[{"faults": [{"fail": {"function": "EmulonSetTrigger", "calls": [1]}}]}]=]
           "EmulonSetTrigger refused the trigger on A: injected fault: call 1 of EmulonSetTrigger fails"
           capture ZT9B --trigger A:rising:0V)
fault_case([=[{"faults": [{"fail": {"function": "EmulonGetTimebase", "calls": [1]}}]}]=]
           "EmulonGetTimebase refused timebase 5: injected fault: call 1 of EmulonGetTimebase fails"
           capture ZT9B --timebase 5)
# info and models ask the unit too, and name the fault that refuses them...
set(ENV{EMULON_SCENARIO} fault1.json)
expect_failure(1 "EmulonGetTimebaseStateless refused timebase 0: injected fault: ${unit} was unplugged 0 ms after its open"
               info ZT9B --json)
emulon(models)
if(NOT code EQUAL 0 OR NOT out MATCHES "\nZT9B +EmulonGetTimebaseStateless refused timebase 0: injected fault: ${unit} was unplugged"
   OR NOT out MATCHES "\nZT9A +2 +yes ")
    message(SEND_ERROR "models with ZT9B unplugged: exit ${code}: ${out}${err}")
endif()
# ...while what a model offers comes from a unit of the tool's own, which the
# scenario does not reach: these calls fail on every unit it opens.
file(WRITE ${WORK}/probe_fails.json [=[{"version": 2, "models": {"*": {"faults": [
    {"fail": {"function": "EmulonGetTimebaseStateless", "probability": 1}},
    {"fail": {"function": "EmulonGetMinMaxADC", "probability": 1}},
    {"fail": {"function": "EmulonGetMaxOversample", "probability": 1}}]}}}]=])
set(ENV{EMULON_SCENARIO} probe_fails.json)
emulon(capture ZT9B --siggen A:sine:1kHz:1V -o probe.csv TIMEOUT 60)
expect_success("a capture whose scenario fails the model's queries")
expect_json(probe.csv.json "capture;timebase" 12)
expect_json(probe.csv.json "adc;max" 32767)
unset(ENV{EMULON_SCENARIO})

# A capture that cannot complete fails at the first poll, whatever the time-out.
fault_case([=[{"faults": [{"ready": {"never": true}}]}]=]
           "EmulonReady refused the capture: injected fault: the capture never completes"
           capture ZT9B --timeout 1h)
fault_case(${unplugged_by_capture} "EmulonReady refused the capture: injected fault: ${unit} was unplugged after capture 1"
           capture ZT9B --trigger A:rising:0V --timeout 1h -o never.csv)
# A late capture is waited for: 60 s of the unit's time are 60 ms at clock 1000...
file(WRITE ${WORK}/late.json [=[{"version": 2, "models": {"ZT9B": {"clock": 1000, "faults": [{"ready": {"late_ms": 60000}}]}}}]=])
emulon(capture ZT9B --scenario late.json -o late.csv TIMEOUT 60)
expect_success("a late capture")
# ...and named when the time-out comes first.
fault_case([=[{"faults": [{"ready": {"late_ms": 60000}}]}]=]
           "EmulonReady refused the capture: injected fault: the capture completes 60000 ms late"
           capture ZT9B --timeout 0.2s)

# A stream ends at the first read an unplug refuses, and keeps what it read,
# with the reason in its metadata; 1.5 s of the unit's time are 150 ms at clock 10.
fault_case([=[{"clock": 10, "faults": [{"unplug": {"after_ms": 1500}}]}]=]
           "EmulonGetTimesAndValues refused a read after [0-9.]+ s: injected fault: ${unit} was unplugged 1500 ms after its open; the stream ended; its [1-9][0-9]* samples are in unplugged.csv"
           stream ZT9B --interval 10ms --duration 1h -o unplugged.csv)
file(STRINGS ${WORK}/unplugged.csv unplugged_lines)
list(LENGTH unplugged_lines unplugged_count)
list(GET unplugged_lines -1 unplugged_last)
math(EXPR unplugged_samples "${unplugged_count} - 1")
string(REGEX MATCH "^[0-9]+" unplugged_last_ms "${unplugged_last}")
if(NOT unplugged_last_ms LESS 1500 OR unplugged_samples LESS 1)
    message(SEND_ERROR "unplugged.csv: ${unplugged_count} lines, the last ${unplugged_last}")
endif()
expect_json(unplugged.csv.json samples ${unplugged_samples})
expect_json(unplugged.csv.json "stream;cut_short_by" "injected fault: unit 1 (ZT9B) was unplugged 1500 ms after its open")
expect_json(unplugged.csv.json "stream;interrupted" OFF)
expect_json(unplugged.csv.json "adc;max" 32767)
fault_case(${unplugged_by_capture}
           "EmulonGetTimesAndValues refused a read after [0-9.]+ s: injected fault: ${unit} was unplugged after capture 1; the stream ended after 0 samples"
           stream ZT9B --duration 1h -o - --format csv)
fault_case([=[{"clock": 10, "faults": [{"fail": {"function": "EmulonGetTimesAndValues", "calls": [3]}}]}]=]
           "EmulonGetTimesAndValues refused a read after [0-9.]+ s: injected fault: call 3 of EmulonGetTimesAndValues fails; the stream ended; the summary covers its [0-9]+ samples"
           stream ZT9B --duration 1h)
# A read whose samples were all dropped is the drop fault doing what it says:
# the stream goes on, and its metadata and summary count what the times skip,
# the last window's too: 900 of every 1000 ms.
file(WRITE ${WORK}/dropped.json [=[{"version": 2, "models": {"ZT9B": {"clock": 10, "faults": [{"drop": {"every_ms": 1000, "for_ms": 900}}]}}}]=])
emulon(stream ZT9B --interval 1ms --duration 3s --scenario dropped.json -o dropped.csv TIMEOUT 60)
expect_success("a stream with dropped windows")
expect_json(dropped.csv.json "stream;cut_short_by" "")
expect_json(dropped.csv.json samples 300)
expect_json(dropped.csv.json "stream;dropped_samples" 2700)
emulon(stream ZT9B --interval 1ms --duration 3s --scenario dropped.json TIMEOUT 60)
if(NOT code EQUAL 0 OR NOT out MATCHES "^ZT9B stream: 300 samples, 1 ms apart, 2700 dropped\r?\n")
    message(SEND_ERROR "the summary of a stream with dropped windows: exit ${code}: ${out}${err}")
endif()
emulon(stream ZT1B --interval 1ms --duration 100ms -o whole.csv)
expect_success("a stream without faults")
expect_json(whole.csv.json "stream;dropped_samples" 0)
