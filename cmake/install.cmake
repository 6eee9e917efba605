# What `cmake --install` puts where, in the standard GNU locations:
#   include/Emulon.h
#   the library (lib/libEmulon.so.1 on Linux, bin/Emulon.dll on Windows)
#   lib/cmake/Emulon/  the CMake package: find_package(Emulon), target Emulon::Emulon
#   lib/pkgconfig/emulon.pc
#   Windows: lib/libEmulon.dll.a (MinGW), lib/Emulon.lib (MSVC), lib/Emulon.def
#   share/doc/emulon/  the guide, the panel's HTTP interface, the copyright and
#                      the examples as sources,
#                      with the output writers of the capture demo in examples/output/
#   bin/emulon         the command-line tool (tools/emulon/CMakeLists.txt)
# Each rule names its component: runtime, development, documentation,
# examples. A program shipped with the SDK installs into bin/ with a component
# of its own; the Windows archive takes everything in bin/ beside the DLL.
include(CMakePackageConfigHelpers)

set(EMULON_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Emulon)

install(TARGETS emulon EXPORT EmulonTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/Emulon.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(WIN32)
    get_target_property(msvc_import_library emulon EMULON_MSVC_IMPORT_LIBRARY)
    get_target_property(linked_def emulon EMULON_LINKED_DEF)
    install(FILES ${msvc_import_library} ${linked_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

# The CMake package: its files find everything relative to their own place.
install(EXPORT EmulonTargets NAMESPACE Emulon:: DESTINATION ${EMULON_CMAKE_PACKAGE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/EmulonConfig.cmake.in
    ${PROJECT_BINARY_DIR}/EmulonConfig.cmake INSTALL_DESTINATION ${EMULON_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/EmulonConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/EmulonConfig.cmake ${PROJECT_BINARY_DIR}/EmulonConfigVersion.cmake
    DESTINATION ${EMULON_CMAKE_PACKAGE_DIR} COMPONENT development)

# pkg-config wants absolute paths: the file is written at install time, for
# the prefix installed to (`cmake --install --prefix`, or /usr for the package).
set(EMULON_PC_FILE ${PROJECT_BINARY_DIR}/emulon.pc)
install(CODE "
    set(EMULON_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(EMULON_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(EMULON_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(EMULON_PC_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/emulon.pc.in\" \"${EMULON_PC_FILE}\" @ONLY)
    " COMPONENT development)
install(FILES ${EMULON_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The panel's HTTP interface goes with the tool that serves it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/panel.md ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/using-the-dll.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT documentation)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT examples)
# The output writers the capture demo builds with, beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/output/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/output
    COMPONENT examples)
