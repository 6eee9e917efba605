# emulon_windows_exports(<target> <def file>): exports the DLL <target> builds
# through <def file>, whose entries name the 32-bit stdcall symbol behind each
# export ("f = f@N @ordinal", "_f@N = f@N @ordinal"), and makes the import
# libraries of the DLL beside it:
#   libEmulon.dll.a  for MinGW (the linker's own, rewritten on 32-bit);
#   Emulon.lib       for MSVC, by llvm-dlltool;
#   Emulon.def       the definition file the DLL was linked with.
# The target's properties EMULON_MSVC_IMPORT_LIBRARY and EMULON_LINKED_DEF
# name the last two, for the install rules.
function(emulon_windows_exports target def_file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    file(READ ${def_file} def_text)

    # The functions themselves, one "f@N" per line: the right-hand sides of the plain names.
    string(REGEX MATCHALL "\n[ \t]*[A-Za-z][A-Za-z0-9_]* = [A-Za-z0-9_]+@[0-9]+ @[0-9]+" functions "${def_text}")
    list(TRANSFORM functions REPLACE "^\n[ \t]*[A-Za-z0-9_]+ = ([A-Za-z0-9_]+@[0-9]+) @[0-9]+$" "\\1")
    string(REGEX MATCH "LIBRARY [^\n]+" library "${def_text}")

    set(linked_def ${CMAKE_CURRENT_BINARY_DIR}/${target}/Emulon.def)
    set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}-import.def)
    set(msvc_library ${CMAKE_CURRENT_BINARY_DIR}/${target}/Emulon.lib)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        # x64 has no decoration: the exports point at the plain symbols.
        string(REGEX REPLACE "= ([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "= \\1" def_text "${def_text}")
        list(TRANSFORM functions REPLACE "@[0-9]+$" "")
        set(dlltool_machine i386:x86-64)
        set(dlltool_kill_at "")
    else()
        # A 32-bit caller references f@N, which the linker's import library
        # lacks; dlltool rewrites it so that each f@N binds to the plain export f.
        set(dlltool_machine i386)
        # MSVC's compiler references _f@N; -k makes each such symbol import
        # the plain export f (import name type "undecorate").
        set(dlltool_kill_at -k)
    endif()
    list(LENGTH functions count)
    math(EXPR first_decorated "${count} + 1")
    math(EXPR last_decorated "2 * ${count}")
    list(JOIN functions "\n" functions)
    # The copy that ships with the DLL describes that DLL, not the build.
    string(REGEX REPLACE "^(;[^\n]*\n)+" "" def_text "${def_text}")
    string(PREPEND def_text "; Exports of this Emulon.dll: every function under its plain name (ordinals\n"
                            "; 1-${count}) and its decorated stdcall name (${first_decorated}-${last_decorated}), "
                            "both naming the same code.\n")
    file(GENERATE OUTPUT ${linked_def} CONTENT "${def_text}")
    file(GENERATE OUTPUT ${import_def} CONTENT "${library}\nEXPORTS\n${functions}\n")

    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${import_def} --output-lib $<TARGET_LINKER_FILE:${target}>
            VERBATIM)
    endif()
    target_sources(${target} PRIVATE ${linked_def})

    find_program(EMULON_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
    add_custom_command(OUTPUT ${msvc_library}
        COMMAND ${EMULON_LLVM_DLLTOOL} -m ${dlltool_machine} ${dlltool_kill_at} -d ${import_def} -l ${msvc_library}
        DEPENDS ${import_def}
        COMMENT "MSVC import library ${msvc_library}"
        VERBATIM)
    add_custom_target(${target}_msvc_import_library ALL DEPENDS ${msvc_library})
    set_target_properties(${target} PROPERTIES EMULON_MSVC_IMPORT_LIBRARY ${msvc_library}
                                               EMULON_LINKED_DEF ${linked_def})
endfunction()
