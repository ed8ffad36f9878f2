#!/usr/bin/env bash
# Builds static mingw-w64 libraries of libpng and libjpeg from Debian's own source packages,
# for the Windows build of the plug-in (Debian packages neither for mingw). The deb-src list is
# private to the build folder: the system's apt configuration is never touched. A second run
# with the libraries in place does nothing.
#
#   scripts/windows-deps.sh PREFIX
set -euo pipefail
cd "$(dirname "$0")/.."

prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
if [ -f "$prefix/lib/libpng.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpegint.h" ]; then
    exit 0
fi

work="$prefix/../windows-deps-work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d" "$work/src"

# The same archive the system uses, as a source list of our own.
uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
echo "deb-src ${uris:-http://deb.debian.org/debian} bookworm main" > "$work/apt/sources.list"

apt_private=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_private[@]}" update -q
(cd "$work/src" && apt-get "${apt_private[@]}" source -q libjpeg-turbo libpng1.6)

toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

jpeg_src=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
cmake -S "$jpeg_src" -B "$work/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF
# JUCE's MinGW path reads jpeglib.h inside a namespace of its own and expects it to declare
# boolean there as unsigned char, as Windows' headers do. The generated configuration header
# declares it only when Windows' rpcndr.h has not been read, which JUCE has always read by then:
# declare it always (the library itself sees the same type).
sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* always, also after rpcndr.h: see scripts/windows-deps.sh */|' "$work/build-jpeg/jconfig.h"
grep -q "see scripts/windows-deps.sh" "$work/build-jpeg/jconfig.h"
cmake --build "$work/build-jpeg" -j 2
cmake --install "$work/build-jpeg"
# JUCE defines JPEG_INTERNALS, which needs the internal header beside the public ones.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
cmake -S "$png_src" -B "$work/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
cmake --build "$work/build-png" -j 2
cmake --install "$work/build-png"

rm -rf "$work"
