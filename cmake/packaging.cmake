# `cpack` (make package): one Debian package holding everything the install
# rules put under /usr: the library, the header, the CMake and pkg-config
# files, the guide, the examples and the copyright.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME emulon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Emulon developers")
set(CPACK_PACKAGE_CONTACT "The Emulon developers <emulon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driver library of an emulated PC oscilloscope")
set(CPACK_PACKAGE_DESCRIPTION
    "Emulon lets oscilloscope applications run, be demonstrated and be tested with no instrument attached. It offers 18 flat C functions that open emulated units, configure channels, timebase, trigger and simulated signals, and deliver block captures and streams of ADC counts. This package holds the shared library, its header, the CMake package and pkg-config file, the programmer's guide and example programs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built against libEmulon.so.1 depend on this
# version or later; the maintainer scripts run ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
include(CPack)
