# Cross-building for Linux on AArch64 (arm64) with Debian's cross compiler, whose sysroot is
# /usr/aarch64-linux-gnu, against Debian's arm64 libraries installed beside the build machine's
# own (multiarch: /usr/lib/aarch64-linux-gnu, found through their pkg-config files). Built
# programs run under emulation (qemu-user) with Debian's arm64 loader and libraries (libc6:arm64,
# libstdc++6:arm64), so that ctest and the build's own generators (JUCE's LV2 description
# writer) run the arm64 programs on this machine; the project's build narrows what they see
# (cmake/EmulatedRoot.cmake). Not the cross sysroot's loader: with another version's C library
# from the multiarch folders, threads' start-up loops forever.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for the arm64 libraries, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
