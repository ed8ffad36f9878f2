#!/usr/bin/env bash
# Installs whatever is missing, checks the sources' layout, that every combination of the build
# options configures and what clang-tidy finds, builds the downloads (scripts/release.sh), then
# builds and runs the whole test suite (each configuration a preset of CMakePresets.json):
# optimised, with the downloads checked and installed as users install them; under
# AddressSanitizer and UndefinedBehaviorSanitizer (with the fuzz targets); the concurrency test
# under ThreadSanitizer; the Windows x64 module and app, cross-built and tested under Wine, from
# the build tree and from the zip; and Linux on AArch64, cross-built (the downloads build its
# programs) and tested under emulation (qemu-user).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --tests

stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

stage "layout of the C++ sources"
./scripts/format.sh --check

stage "every combination of the build options configures"
./scripts/check-configure.sh

# clang-tidy reads the optimised tree's compile database; configuring is enough.
stage "clang-tidy over the project's own sources"
cmake --preset ci
./scripts/tidy.sh build/ci

# The downloads into dist/, which the tests below check. (A tree with uncommitted changes gives
# downloads marked -dirty.) Their Windows build is the tree the Windows tests build on.
stage "downloads"
./scripts/release.sh --allow-dirty

# Each configuration is a preset of CMakePresets.json; its build tree is build/<preset>.
stage "optimised build and tests"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

stage "benchmark, a short smoke run (figures only; nothing asserted)"
build/ci/bench/quillwave_bench --benchmark_min_time=0.05

stage "AddressSanitizer and UndefinedBehaviorSanitizer build, tests and fuzzing"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

stage "ThreadSanitizer build and concurrency test"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

stage "Windows x64 module and app, cross-built and tested under Wine"
cmake --build --preset windows

# A Wine prefix of the build's own (the test preset names it too). Set it up without a display,
# wait for that wineserver to go (windowed runs that joined it would fail), then run every test
# under one virtual display.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init
wineserver -w
xvfb-run -a ctest --preset windows
wineserver -w

stage "Linux on AArch64 (NEON): the engine, the VST3, the CLAP and quillwave-render, cross-built and tested under qemu-user"
cmake --build --preset linux-arm64
ctest --preset linux-arm64

stage "all passed"
