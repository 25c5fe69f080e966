# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
# The thread model is the compiler's flavour: posix (winpthreads, linked statically)
# gives the full C++ thread library that GoogleTest needs with g++ 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ONDRIX_MINGW_THREADS posix CACHE STRING "mingw-w64 thread model: posix or win32")
set(_ondrix_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_ondrix_mingw}-gcc-${ONDRIX_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${_ondrix_mingw}-g++-${ONDRIX_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${_ondrix_mingw}-windres)
set(CMAKE_AR ${_ondrix_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_ondrix_mingw}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_ondrix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "")

# Programs and the DLL carry the C++ runtime and winpthreads inside them, so that they
# need nothing but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
