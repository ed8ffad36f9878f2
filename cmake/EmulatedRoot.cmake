# In a tree cross-built for AArch64, the programs that the build and ctest run go through qemu-user
# (the toolchain's emulator), with Debian's arm64 loader and libraries (multiarch), as on an arm64
# machine. It shows them this machine's files, except where a root of the tree's own has a file
# of the same name: there folders stand in for the desktop's settings tools. JUCE's X11 code runs those
# tools in a child process to learn the screen's scale (the editor opens one, as does JUCE's LV2
# description writer); under qemu-user such a child, forked from a program with threads, can spin
# forever before it starts the tool, holding the build's or the test's output open. A folder is
# not a file, so JUCE skips the tools, as on a machine without them.
if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    return()
endif()

set(QUILLWAVE_EMULATED_ROOT "${CMAKE_BINARY_DIR}/emulated-root")
file(MAKE_DIRECTORY "${QUILLWAVE_EMULATED_ROOT}/usr/bin/gsettings" "${QUILLWAVE_EMULATED_ROOT}/usr/bin/dconf")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${QUILLWAVE_EMULATED_ROOT}")
