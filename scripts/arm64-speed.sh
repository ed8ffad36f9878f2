#!/usr/bin/env bash
# The NEON kernel's speed on AArch64, measured the only ways this machine can: the arm64 engine
# tree's quillwave-engine-speed run under qemu-user (emulated timing, which says nothing about a
# real board), and the instructions each renderer executes per frame, counted by a qemu plug-in
# of ours (bench/emulated/InstructionCounter.c) built for this machine against the plug-in API
# header of Debian's qemu source package. Prints figures; asserts nothing.
#
#   scripts/arm64-speed.sh [WORK_DIR]   (default build/arm64-speed)
#
# The header comes from `apt-get source qemu`, which needs a deb-src line for bookworm in APT's
# sources; QEMU_PLUGIN_INCLUDE names a folder that holds qemu-plugin.h instead.
set -euo pipefail
cd "$(dirname "$0")/.."

work="$(mkdir -p "${1:-build/arm64-speed}" && cd "${1:-build/arm64-speed}" && pwd)"

cmake --preset arm64-engine > /dev/null
cmake --build --preset arm64-engine --target quillwave-engine-speed > /dev/null
speed=build/arm64/bench/emulated/quillwave-engine-speed
emulator=(qemu-aarch64) # with Debian's arm64 C library (libc6:arm64, which scripts/setup.sh --release installs)

include="${QEMU_PLUGIN_INCLUDE:-}"
if [ -z "$include" ]; then
    if ! ls "$work"/qemu-*/include/qemu/qemu-plugin.h > /dev/null 2>&1; then
        (cd "$work" && apt-get source --download-only qemu > /dev/null && tar -xJf qemu_*.orig.tar.xz --wildcards '*/include/qemu/qemu-plugin.h')
    fi
    include="$(dirname "$(ls "$work"/qemu-*/include/qemu/qemu-plugin.h | head -1)")"
fi
gcc -O2 -shared -fPIC -Wall -Wextra -I"$include" bench/emulated/InstructionCounter.c -o "$work/libinstructioncounter.so"

"${emulator[@]}" "$speed" --frames 96000 --label "emulated: qemu-user on $(uname -m), not a board's timing"

# Per frame: a run's count less that of a run of no frames (start-up and exit).
frames=48000
count() { "${emulator[@]}" -plugin "$work/libinstructioncounter.so" -d plugin "$speed" --only "$1" --frames "$2" 2>&1 | sed -n 's/^instructions: //p'; }
echo "instructions executed per frame, eight held notes (counted under qemu-user):"
reference=$(( ($(count reference $frames) - $(count reference 0)) / frames ))
neon=$(( ($(count shipped $frames) - $(count shipped 0)) / frames ))
echo "  reference model  $reference"
echo "  NEON             $neon"
awk -v r="$reference" -v n="$neon" 'BEGIN { printf "  ratio            %.2f x fewer\n", r / n }'
