# The tool calls the driver in the shared library, not a copy linked into it:
# every exported function it uses is an import of the program.
#   cmake -DPROGRAM=<emulon> -DLIST_IMPORTS="<nm -u | objdump -p>" -P check_tool_imports.cmake
cmake_minimum_required(VERSION 3.25)
separate_arguments(command UNIX_COMMAND "${LIST_IMPORTS}")
execute_process(COMMAND ${command} ${PROGRAM} OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not list the imports of ${PROGRAM}")
endif()
foreach(function EmulonOpenUnit EmulonRunBlock EmulonGetTimesAndValues EmulonRunStreaming EmulonCloseUnit)
    if(NOT imports MATCHES "[ \t]_?${function}(@[0-9]+)?[\r\n]")
        message(SEND_ERROR "${PROGRAM} does not import ${function}: the driver is linked into it")
    endif()
endforeach()
