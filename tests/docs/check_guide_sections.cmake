# cmake -DDEF=<Emulon.def> -DGUIDE=<guide.md> -P check_guide_sections.cmake
# Every function the DLL exports under its plain name has a section of its own
# in the programmer's guide: a heading "### Name", whose text names its result
# and the reasons it returns 0.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exported_names.cmake)
emulon_read_exports(${DEF} exports)
set(entries ${exports_NAMES})
list(LENGTH entries count)

file(READ ${GUIDE} guide)
set(missing "")
foreach(name IN LISTS entries)
    # The section runs from its heading to the next heading of its level or above.
    string(FIND "${guide}" "\n### ${name}\n" start)
    if(start EQUAL -1)
        list(APPEND missing "${name}: no section")
        continue()
    endif()
    string(SUBSTRING "${guide}" ${start} -1 rest)
    string(SUBSTRING "${rest}" 1 -1 rest)
    string(REGEX MATCH "^[^\n]*\n([^#]|#[^#]|##[^ #]|###[^ ])*" section "${rest}")
    foreach(part "**Result**" "**Returns 0**" "```c")
        string(FIND "${section}" "${part}" found)
        if(found EQUAL -1)
            list(APPEND missing "${name}: its section lacks ${part}")
        endif()
    endforeach()
endforeach()
if(missing)
    list(JOIN missing "\n  " shown)
    message(FATAL_ERROR "${GUIDE}:\n  ${shown}")
endif()
message(STATUS "${count} functions, each with its section")
