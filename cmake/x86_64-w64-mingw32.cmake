# Builds the monitor for 64-bit Windows on an x86-64 Debian machine with Debian's mingw-w64 cross
# compiler (posix threads, for std::thread and std::jthread); the tests run under wine.
#   cmake -S . -B build-windows --toolchain cmake/x86_64-w64-mingw32.cmake -DVANTOR_WINDOWS_PREFIX=...
# The libraries (libpcap for reading files, libmaxminddb, GoogleTest) come from
# scripts/cross_windows.sh, which builds them for mingw into a prefix of their own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTOR_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTOR_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTOR_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTOR_CROSS_TRIPLE}-windres)

# Headers and libraries from the mingw tree and the prefix of our own builds, never the machine's;
# programs (the emulator, python for the place name tables) are the build machine's own.
set(VANTOR_WINDOWS_PREFIX "" CACHE PATH "Prefix holding libpcap, libmaxminddb and GoogleTest built for mingw")
set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_CROSS_TRIPLE} ${VANTOR_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program must need no mingw DLL on the player's PC: the C++ run time, libgcc and winpthread go
# into each executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and gtest_discover_tests listing their tests) run through wine.
find_program(VANTOR_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_WINE})
