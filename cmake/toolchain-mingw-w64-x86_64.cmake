# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64,
# binutils-mingw-w64-x86-64). The -posix compiler variant is used: the library needs
# std::call_once and the tests std::thread, which the win32 thread model of GCC 12 lacks.
# Everything is linked with -static, so difkit.dll and the test programs import only
# Windows system DLLs (no libstdc++-6, libgcc_s_seh-1 or libwinpthread-1).
# Test programs run through wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DIFKIT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DIFKIT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DIFKIT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DIFKIT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DIFKIT_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DIFKIT_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${DIFKIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 loader runs 64-bit programs directly (/usr/bin/wine would pick it
# too, after a hint about the missing 32-bit wine). wine-run.sh starts the wine server
# detached before each program.
find_program(DIFKIT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(DIFKIT_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(DIFKIT_WINE AND DIFKIT_WINESERVER)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${DIFKIT_WINE} ${DIFKIT_WINESERVER})
endif()
