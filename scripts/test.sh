#!/usr/bin/env bash
# Installs whatever is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLWAVE_TESTS=ON
cmake --build build/ci -j 2
ctest --test-dir build/ci --output-on-failure -j 2
