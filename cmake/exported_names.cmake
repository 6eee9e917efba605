# The library's exported names are listed once, in the Windows .def file
# (src/api/win32/Emulon.def): every function under its plain name and its
# decorated stdcall name, each with a fixed ordinal. Everything else that
# lists them is made from it here: the Linux version script, the table the
# tests resolve by name, and the lists the export checks compare with.
# Usable from a project and from a script run with cmake -P.

# emulon_read_exports(<def file> <prefix>) sets, in the caller's scope:
#   <prefix>_NAMES                plain names, in ordinal order
#   <prefix>_ENTRIES              "ordinal name" of every export, plain and decorated, in ordinal order
#   <prefix>_ORDINAL_<name>       ordinal of plain <name>
#   <prefix>_DECORATED_<name>     decorated name of plain <name>
#   <prefix>_DECORATED_ORDINAL_<name>  ordinal of that decorated name
function(emulon_read_exports def_file prefix)
    file(STRINGS ${def_file} lines REGEX "^[ \t]+[_A-Za-z][^=]*= ")
    set(names "")
    set(entries "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]+([A-Za-z][A-Za-z0-9]*) = [A-Za-z0-9]+@[0-9]+ @([0-9]+)[ \t]*$")
            list(APPEND names ${CMAKE_MATCH_1})
            list(APPEND entries "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}")
            set(${prefix}_ORDINAL_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
        elseif(line MATCHES "^[ \t]+(_([A-Za-z][A-Za-z0-9]*)@[0-9]+) = [A-Za-z0-9]+@[0-9]+ @([0-9]+)[ \t]*$")
            list(APPEND entries "${CMAKE_MATCH_3} ${CMAKE_MATCH_1}")
            set(${prefix}_DECORATED_${CMAKE_MATCH_2} ${CMAKE_MATCH_1} PARENT_SCOPE)
            set(${prefix}_DECORATED_ORDINAL_${CMAKE_MATCH_2} ${CMAKE_MATCH_3} PARENT_SCOPE)
        else()
            message(FATAL_ERROR "${def_file}: an export line of unknown form: '${line}'")
        endif()
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${def_file} lists no exports")
    endif()
    list(SORT entries COMPARE NATURAL)
    set(${prefix}_NAMES ${names} PARENT_SCOPE)
    set(${prefix}_ENTRIES ${entries} PARENT_SCOPE)
endfunction()

# Rewrites <output> only when its text changes, so that nothing rebuilds for
# an unchanged list.
function(emulon_write_if_changed output text)
    if(EXISTS ${output})
        file(READ ${output} old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE ${output} "${text}")
endfunction()

# emulon_write_version_script(<def file> <output>): the Linux version script
# that exports the plain names and keeps every other symbol local.
function(emulon_write_version_script def_file output)
    emulon_read_exports(${def_file} exports)
    cmake_path(GET def_file FILENAME source)
    set(text "/* Made from ${source}; edit that file instead. */\n{\n  global:\n")
    foreach(name IN LISTS exports_NAMES)
        string(APPEND text "    ${name};\n")
    endforeach()
    string(APPEND text "  local:\n    *;\n};\n")
    emulon_write_if_changed(${output} "${text}")
endfunction()

# emulon_write_export_table(<def file> <output>): one line per function,
#   EMULON_EXPORT(ordinal, PlainName, memberName, "decorated name", decorated ordinal)
# for C++ code to expand as it needs; memberName is the plain name without
# its "Emulon" prefix, starting in lower case.
function(emulon_write_export_table def_file output)
    emulon_read_exports(${def_file} exports)
    cmake_path(GET def_file FILENAME source)
    set(text "// Made from ${source}; edit that file instead.\n")
    foreach(name IN LISTS exports_NAMES)
        string(REGEX REPLACE "^Emulon" "" member ${name})
        string(SUBSTRING ${member} 0 1 first)
        string(SUBSTRING ${member} 1 -1 rest)
        string(TOLOWER ${first} first)
        string(APPEND text "EMULON_EXPORT(${exports_ORDINAL_${name}}, ${name}, ${first}${rest}, "
                           "\"${exports_DECORATED_${name}}\", ${exports_DECORATED_ORDINAL_${name}})\n")
    endforeach()
    emulon_write_if_changed(${output} "${text}")
endfunction()
