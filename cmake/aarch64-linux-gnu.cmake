# Builds the monitor for 64-bit ARM Linux (a Raspberry Pi with a 64-bit system) on an x86-64 Debian
# machine, with Debian's cross compiler and the arm64 multiarch libraries; the tests run under qemu.
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VANTOR_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VANTOR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANTOR_CROSS_TRIPLE}-g++)
# Libraries, headers and CMake packages of the arm64 multiarch packages (libpcap-dev:arm64, ...) are
# found in /usr/lib/aarch64-linux-gnu, never the machine's own x86-64 ones.
set(CMAKE_LIBRARY_ARCHITECTURE ${VANTOR_CROSS_TRIPLE})

# pkg-config (cpp-httplib, libqrencode) reads the arm64 packages' .pc files, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VANTOR_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The cross C library lives under /usr/aarch64-linux-gnu; the multiarch packages under /usr itself.
# Programs (the emulator, code generators) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs (and gtest_discover_tests listing their tests) run through user-mode qemu. Programs
# a test starts in turn need qemu registered with binfmt_misc (scripts/cross_arm64.sh does that).
find_program(VANTOR_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_QEMU_AARCH64})
