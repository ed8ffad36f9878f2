#!/usr/bin/env bash
# Installs whatever is missing, then builds and runs the whole test suite: optimised; under
# AddressSanitizer and UndefinedBehaviorSanitizer (with the fuzz targets); the concurrency test
# under ThreadSanitizer; and the Windows x64 module, cross-built and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --tests

stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

stage "optimised build and tests"
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/ci -j 2
ctest --test-dir build/ci --output-on-failure -j 2

stage "benchmark, a short smoke run (figures only; nothing asserted)"
build/ci/bench/quillwave_bench --benchmark_min_time=0.05

# The sanitizer builds use clang (libFuzzer needs it), optimised lightly.
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG")

stage "AddressSanitizer and UndefinedBehaviorSanitizer build, tests and fuzzing"
cmake -S . -B build/asan "${sanitized[@]}" -DQUILLWAVE_SANITIZE=address
cmake --build build/asan -j 2
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/leaks.supp:print_suppressions=0" \
    ctest --test-dir build/asan --output-on-failure -j 2

stage "ThreadSanitizer build and concurrency test"
cmake -S . -B build/tsan "${sanitized[@]}" -DQUILLWAVE_SANITIZE=thread
cmake --build build/tsan --target quillwave_concurrency_tests -j 2
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/races.supp" \
    ctest --test-dir build/tsan --output-on-failure

stage "Windows x64 module, cross-built and tested under Wine"
deps="$PWD/build/windows-deps"
./scripts/windows-deps.sh "$deps"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
      -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
      -DQUILLWAVE_TESTS=OFF -DQUILLWAVE_TOOLS=OFF -DQUILLWAVE_WINDOWS_DEPS="$deps"
cmake --build build/windows -j 2

# A Wine prefix of the build's own. Set it up without a display, wait for that wineserver to
# go (windowed runs that joined it would fail), then run every test under one virtual display.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init
wineserver -w
xvfb-run -a ctest --test-dir build/windows --output-on-failure
wineserver -w

stage "all passed"
