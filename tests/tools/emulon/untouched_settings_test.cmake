# For every model with an external trigger input, every command that takes
# --siggen runs with a signal on EXT, and the driver's call trace shows that
# the unit in use was given exactly the settings asked for: the tool learns a
# model's facts without changing the unit's settings.
#   cmake -DEMULON=<program> [-DEMULATOR=wine] -DWORK=<empty folder> -P untouched_settings_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/emulon_runs.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Checks the trace of one run: the first unit opened is the one in use, and
# each of its settings calls must carry one of the argument lists allowed
# (written as the function, then its arguments in the order of their names).
function(expect_only_asked_settings what trace)
    file(STRINGS ${trace} lines)
    set(unit "")
    foreach(line IN LISTS lines)
        string(JSON function GET "${line}" function)
        string(JSON result GET "${line}" result)
        if(function STREQUAL "EmulonOpenUnit" AND unit STREQUAL "" AND NOT result EQUAL 0)
            set(unit ${result})
        endif()
        string(JSON handle ERROR_VARIABLE no_handle GET "${line}" arguments handle)
        if(unit STREQUAL "" OR no_handle OR NOT handle EQUAL unit)
            continue()
        endif()
        string(JSON arguments GET "${line}" arguments)
        string(REGEX REPLACE "[ \t\r\n\"]" "" arguments "${arguments}")
        if(function MATCHES "^EmulonSet(Channel|Trigger|Ets)$" AND NOT "${function}${arguments}" IN_LIST ARGN)
            message(SEND_ERROR "${what}: a setting not asked for: ${line}")
        endif()
    endforeach()
    if(unit STREQUAL "")
        message(SEND_ERROR "${what}: no unit opened")
    endif()
endfunction()

# Channel A on at 2 V (range 7), DC: the tool's default, and the only channel setting asked.
set(channel_a "EmulonSetChannel{channel:0,dcCoupled:1,enabled:1,handle:1,range:7}")
set(signals --siggen ext:square:1kHz:5V --siggen A:sine:1kHz:1V)

emulon(models)
string(REGEX MATCHALL "\n[A-Z0-9]+ " models "${out}")
string(REGEX REPLACE "[\n ]" "" models "${models}")
set(checked 0)
foreach(model IN LISTS models)
    emulon(info ${model})
    if(NOT out MATCHES "external trigger input")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    # 1 V on the external input's 20 V range (1638 counts on an 8-bit model, 102 on a 12-bit one).
    set(ENV{EMULON_TRACE} ${WORK}/${model}-capture.jsonl)
    emulon(capture ${model} ${signals} --trigger ext:rising:1V --samples 1k -o ${model}.csv)
    expect_success("capture ${model}")
    expect_json(${model}.csv.json samples 1000)
    expect_only_asked_settings("capture ${model}" ${WORK}/${model}-capture.jsonl ${channel_a}
        "EmulonSetTrigger{autoTriggerMs:0,delay:0,direction:0,handle:1,source:4,threshold:1638}"
        "EmulonSetTrigger{autoTriggerMs:0,delay:0,direction:0,handle:1,source:4,threshold:102}")

    set(ENV{EMULON_TRACE} ${WORK}/${model}-stream.jsonl)
    emulon(stream ${model} ${signals} --interval 1ms --duration 100ms -o ${model}-stream.csv)
    expect_success("stream ${model}")
    file(READ ${WORK}/${model}-stream.csv.json metadata)
    string(JSON samples GET "${metadata}" samples)
    if(samples LESS 1)
        message(SEND_ERROR "stream ${model}: no samples")
    endif()
    expect_only_asked_settings("stream ${model}" ${WORK}/${model}-stream.jsonl ${channel_a})
    unset(ENV{EMULON_TRACE})
endforeach()
if(checked EQUAL 0)
    message(SEND_ERROR "no model has an external trigger input: ${models}")
endif()
