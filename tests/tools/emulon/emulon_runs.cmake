# Runs of the built emulon for the tool's test scripts, which set EMULON,
# EMULATOR (empty, or wine) and WORK.

# Sets code, out and err in the caller. OUTPUT_FILE sends stdout to a file;
# TIMEOUT ends a run that should have ended long before (code then says so).
function(emulon)
    cmake_parse_arguments(RUN "" "OUTPUT_FILE;TIMEOUT" "" ${ARGN})
    if(RUN_OUTPUT_FILE)
        set(stdout OUTPUT_FILE ${WORK}/${RUN_OUTPUT_FILE})
    else()
        set(stdout OUTPUT_VARIABLE out)
    endif()
    set(timeout)
    if(RUN_TIMEOUT)
        set(timeout TIMEOUT ${RUN_TIMEOUT})
    endif()
    execute_process(COMMAND ${EMULATOR} ${EMULON} ${RUN_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${WORK}
                    RESULT_VARIABLE code ${stdout} ERROR_VARIABLE err ${timeout})
    set(code "${code}" PARENT_SCOPE)
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_success what)
    if(NOT code EQUAL 0 OR NOT err STREQUAL "")
        message(SEND_ERROR "${what}: exit ${code}, stderr: ${err}")
    endif()
endfunction()

function(expect_json file key expected)
    file(READ ${WORK}/${file} json)
    string(JSON value ERROR_VARIABLE error GET "${json}" ${key})
    if(error OR NOT value STREQUAL expected)
        message(SEND_ERROR "${file} ${key}: '${value}', expected '${expected}' ${error}")
    endif()
endfunction()

# A failure: its exit code, and one line on stderr matching the pattern.
function(expect_failure expected_code pattern)
    emulon(${ARGN})
    if(NOT code EQUAL expected_code OR NOT err MATCHES "^emulon: [^\n]*${pattern}[^\n]*\r?\n$")
        message(SEND_ERROR "emulon ${ARGN}: exit ${code} (expected ${expected_code}), stderr: ${err}")
    endif()
endfunction()
