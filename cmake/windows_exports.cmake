# emulon_windows_exports(<target> <def file>): exports the DLL <target> builds
# through <def file>, whose entries name the 32-bit stdcall symbol behind each
# export ("f = f@N @ordinal", "_f@N = f@N @ordinal").
function(emulon_windows_exports target def_file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    file(READ ${def_file} def_text)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        # x64 has no decoration: the exports point at the plain symbols.
        string(REGEX REPLACE "= ([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "= \\1" def_text "${def_text}")
        set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
        file(GENERATE OUTPUT ${def_file} CONTENT "${def_text}")
    else()
        # A 32-bit caller references f@N, which the linker's import library
        # lacks; dlltool rewrites it so that each f@N binds to the plain export f.
        string(REGEX MATCHALL "\n[ \t]*[A-Za-z][A-Za-z0-9_]* = [A-Za-z0-9_]+@[0-9]+ @[0-9]+" plain "${def_text}")
        list(TRANSFORM plain REPLACE "^\n[ \t]*[A-Za-z0-9_]+ = " "")
        list(JOIN plain "\n" plain)
        string(REGEX MATCH "LIBRARY [^\n]+" library "${def_text}")
        set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}-import.def)
        file(GENERATE OUTPUT ${import_def} CONTENT "${library}\nEXPORTS\n${plain}\n")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${import_def} --output-lib $<TARGET_LINKER_FILE:${target}>
            VERBATIM)
    endif()
    target_sources(${target} PRIVATE ${def_file})
endfunction()
