# emulon_zlib: zlib, for the zip containers of recordings and the writers of
# sigrok sessions. Linux builds take Debian's zlib1g-dev; the DLLs link
# libz-mingw-w64-dev's static libz.a, so that they import no zlib DLL.
add_library(emulon_zlib INTERFACE)
if(WIN32)
    find_path(EMULON_ZLIB_INCLUDE zlib.h REQUIRED)
    find_library(EMULON_ZLIB_STATIC NAMES libz.a REQUIRED)
    target_include_directories(emulon_zlib SYSTEM INTERFACE ${EMULON_ZLIB_INCLUDE})
    target_link_libraries(emulon_zlib INTERFACE ${EMULON_ZLIB_STATIC})
else()
    find_package(ZLIB REQUIRED)
    target_link_libraries(emulon_zlib INTERFACE ZLIB::ZLIB)
endif()
