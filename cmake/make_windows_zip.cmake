# cmake -DX86=<install prefix> -DX64=<install prefix> -DOUTPUT_DIR=<dir> -P make_windows_zip.cmake
# Writes <dir>/Emulon-<version>-windows.zip from the installed trees of the two
# Windows builds:
#   include/           the header
#   x86/, x64/         everything installed to bin/ and the files in lib/:
#                      Emulon.dll, Emulon.lib, libEmulon.dll.a, Emulon.def
#   cmake/             EmulonConfig.cmake, which picks x86/ or x64/ for the build
#   examples/, docs/   from the documentation folder (the same for both)
cmake_minimum_required(VERSION 3.25)
foreach(variable X86 X64 OUTPUT_DIR)
    if(NOT IS_ABSOLUTE "${${variable}}" OR NOT IS_DIRECTORY "${${variable}}")
        message(FATAL_ERROR "${variable} must name a folder by its full path, not '${${variable}}'")
    endif()
endforeach()

# The version comes from the installed package itself.
file(GLOB version_file "${X86}/lib/cmake/Emulon/EmulonConfigVersion.cmake")
if(NOT version_file)
    message(FATAL_ERROR "${X86} holds no installed Emulon package")
endif()
include(${version_file})
set(name Emulon-${PACKAGE_VERSION}-windows)

set(tree ${OUTPUT_DIR}/${name})
file(REMOVE_RECURSE ${tree} ${tree}.zip)
file(COPY ${X86}/include/ DESTINATION ${tree}/include)
foreach(arch x86 x64)
    string(TOUPPER ${arch} variable)
    file(GLOB binaries LIST_DIRECTORIES false "${${variable}}/bin/*" "${${variable}}/lib/*")
    file(COPY ${binaries} DESTINATION ${tree}/${arch})
endforeach()
file(GLOB guide "${X86}/share/doc/*/guide.md")
get_filename_component(documentation ${guide} DIRECTORY)
file(GLOB documents LIST_DIRECTORIES false "${documentation}/*")
file(COPY ${documents} DESTINATION ${tree}/docs)
file(COPY ${documentation}/examples/ DESTINATION ${tree}/examples)

# A CMake package of its own: the installed ones point into one architecture's tree.
include(CMakePackageConfigHelpers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/EmulonConfig-windows.cmake.in ${tree}/cmake/EmulonConfig.cmake COPYONLY)
write_basic_package_version_file(${tree}/cmake/EmulonConfigVersion.cmake VERSION ${PACKAGE_VERSION}
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)

# Paths inside the archive start at its top, without the tree's own name.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${tree}.zip --format=zip include x86 x64 cmake examples docs
                WORKING_DIRECTORY ${tree} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not write ${tree}.zip")
endif()
file(REMOVE_RECURSE ${tree})
message(STATUS "Wrote ${tree}.zip")
