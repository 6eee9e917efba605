# Runs the generator and fails unless its output equals the committed data file
# byte for byte.  EMULATOR is empty for native builds.
execute_process(COMMAND ${EMULATOR} ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "emulon_waveform_generator failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} is not what the generator produces; "
                        "rebuild it with the target emulon_regenerate_stored_waveforms")
endif()
