# Runs the README's command-line quick start exactly as written, with the
# built tool's folder on PATH, and checks that it wrote what it says.
#   cmake -DREADME=<README.md> -DTOOL_DIR=<folder of emulon> -DWORK=<empty folder> -P readme_quick_start_test.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${README} readme)
string(FIND "${readme}" "### Command-line quick start" section)
if(section EQUAL -1)
    message(FATAL_ERROR "README has no command-line quick start")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "```sh\n" start)
string(FIND "${readme}" "\n```\n" end)
if(start EQUAL -1 OR end LESS start)
    message(FATAL_ERROR "the command-line quick start has no sh block")
endif()
math(EXPR start "${start} + 6")
math(EXPR length "${end} - ${start} + 1")
string(SUBSTRING "${readme}" ${start} ${length} commands)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/quick_start.sh "set -euo pipefail\n${commands}")
set(ENV{PATH} "${TOOL_DIR}:$ENV{PATH}")
execute_process(COMMAND bash ${WORK}/quick_start.sh WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "quick start failed (${code}):\n${commands}\n${out}\n${err}")
endif()
foreach(written capture.csv capture.csv.json screen.svg screen.svg.json stream.npy stream.npy.json)
    if(NOT EXISTS ${WORK}/${written})
        message(SEND_ERROR "the quick start wrote no ${written}")
    endif()
endforeach()
if(NOT out MATCHES "^model +channels[^\n]*\nZT9B .*model +ZT9B\n" OR NOT err STREQUAL "" OR
   NOT out MATCHES "trigger at sample -500 \\(before the block\\)")
    message(SEND_ERROR "quick start output:\n${out}\nstderr:\n${err}")
endif()
