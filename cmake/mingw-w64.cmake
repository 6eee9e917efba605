# Shared part of the mingw-w64 toolchain files; EMULON_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)

# The Win32 threading variant of the compilers: no winpthread DLL to ship.
set(CMAKE_C_COMPILER ${EMULON_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${EMULON_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${EMULON_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${EMULON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs carry their runtime inside, so Wine runs them without mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs the test programs under Wine; building needs no Wine.
find_program(EMULON_WINE wine)
if(EMULON_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${EMULON_WINE})
endif()
