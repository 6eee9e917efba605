# Header-only Debian libraries in cross builds, which must not see
# /usr/include itself (it holds glibc's headers): <out> names a folder of
# links to just the libraries' folders of /usr/include given after it.
function(emulon_header_links out)
    set(folder ${CMAKE_BINARY_DIR}/header-links)
    file(MAKE_DIRECTORY ${folder})
    foreach(library ${ARGN})
        if(NOT EXISTS /usr/include/${library})
            message(FATAL_ERROR "/usr/include/${library} is missing: its Debian -dev package is not installed")
        endif()
        file(CREATE_LINK /usr/include/${library} ${folder}/${library} SYMBOLIC)
    endforeach()
    set(${out} ${folder} PARENT_SCOPE)
endfunction()
