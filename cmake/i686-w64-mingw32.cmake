# Cross-building the 32-bit Windows target with Debian's mingw-w64:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake ...
# (installed with the package as lib/cmake/Talvane/i686-w64-mingw32.cmake,
# for one's own program against a Talvane built for Windows).
# The -posix compilers are the thread model that has std::thread and
# std::mutex (the test framework needs them); Wine runs what is built, so
# ctest runs the suite through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TALVANE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also outside the root: a Talvane package built for Windows is
# installed wherever its user likes and found through CMAKE_PREFIX_PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(TALVANE_WINE wine)
if(TALVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVANE_WINE})
endif()

# pkg-config finds only the target's own packages, never the build
# machine's (whose CPython, for one, is not for Windows).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TALVANE_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
