#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over the project's own C++ sources as the
# optimised build tree compiles them; each finding names its file, line and check. Exits 1 when
# there is any. The test command runs it after the layout and configure checks.
#
#   scripts/tidy.sh [BUILD_DIR]        (default build/ci, configured by `cmake --preset ci`)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/ci}"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy.sh: no compile database in $build; configure it first (cmake --preset ci)" >&2
    exit 2
fi

# The project's sources, in the folders that .clang-tidy's header filter names (its one list of
# them), as far as the database compiles them (not the Windows-only ones, nor the fuzzers, which
# the sanitizer tree builds). GCC's own warning switches mean nothing to clang.
folders="$(sed -n "s|^HeaderFilterRegex: '/(\([a-z|]*\))/.*|\1|p" .clang-tidy)"
[ -n "$folders" ] || { echo "tidy.sh: no list of source folders in .clang-tidy's HeaderFilterRegex" >&2; exit 2; }
sources=$(git ls-files '*.cpp' | grep -E "^($folders)/" | sed "s|^|$PWD/|")
log="$build/tidy.log"
if run-clang-tidy-14 -p "$build" -quiet -j 2 -extra-arg=-Wno-unknown-warning-option $sources > "$log" 2>&1; then
    echo "tidy.sh: no findings in $(echo "$sources" | wc -w) sources"
    exit 0
fi

sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*: (error|warning): ' | sed "s|^$PWD/||" | sort -u
echo "tidy.sh: findings above (the whole output is in $log)" >&2
exit 1
