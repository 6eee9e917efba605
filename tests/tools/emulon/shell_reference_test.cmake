# The man page and the bash completion say what the tool's help says: every
# option of every command's --help is in both, and the completion completes.
#   cmake -DEMULON=<program> -DMAN_PAGE=<emulon.1> -DCOMPLETION=<script> -P shell_reference_test.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${MAN_PAGE} man_page)
file(READ ${COMPLETION} completion)
foreach(command "models" "info" "capture" "stream" "panel" "scenario check")
    separate_arguments(words UNIX_COMMAND "${command}")
    execute_process(COMMAND ${EMULON} ${words} --help OUTPUT_VARIABLE help RESULT_VARIABLE code)
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(REMOVE_DUPLICATES options)
    if(NOT code EQUAL 0 OR NOT options)
        message(SEND_ERROR "emulon ${command} --help: exit ${code}: ${help}")
    endif()
    string(REPLACE " " "/" path "${command}")
    string(REGEX MATCH "\n *\"${path}\"\\) words=\"[^\"]*\"" case_line "${completion}")
    if(NOT man_page MATCHES "\n\\.SS \"emulon ${command}[ \"]")
        message(SEND_ERROR "the man page has no section for emulon ${command}")
    endif()
    foreach(option ${options})
        # Options named in descriptions (--siggen in --timebase's) are options too.
        string(REPLACE "-" "\\\\-" escaped "${option}")
        if(NOT man_page MATCHES "\\\\fB${escaped}\\\\fR")
            message(SEND_ERROR "the man page lacks ${option} (emulon ${command} --help has it)")
        endif()
        if(NOT case_line MATCHES " ${option}[ \"]" AND NOT option STREQUAL "--siggen")
            message(SEND_ERROR "the completion of emulon ${command} lacks ${option}: ${case_line}")
        endif()
    endforeach()
endforeach()

# Completing as bash does: a subcommand, an option of it, and nothing of ours after an option's value.
find_program(bash_program bash REQUIRED)
set(complete [=[
source "$1"
complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _emulon; echo "${COMPREPLY[*]}"; }
complete_words emulon ca
complete_words emulon capture ZT9B --sam
complete_words emulon scenario ch
complete_words emulon capture -o ""
]=])
execute_process(COMMAND ${bash_program} -c "${complete}" bash ${COMPLETION} OUTPUT_VARIABLE completed RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT completed STREQUAL "capture\n--samples\ncheck\n\n")
    message(SEND_ERROR "bash completion: exit ${code}: '${completed}'")
endif()
