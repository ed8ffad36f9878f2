#!/usr/bin/env bash
# Lays out the C++ sources as .clang-format says (clang-format-14, from Debian). With --check it
# changes nothing, and fails naming each source it would change.
#
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" != "--check" ]; then
    clang-format-14 -i "${sources[@]}"
    exit 0
fi

unformatted=()
for source in "${sources[@]}"; do
    clang-format-14 --dry-run --Werror "$source" > /dev/null 2>&1 || unformatted+=("$source")
done

if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'Not laid out as .clang-format says:\n'
    printf '  %s\n' "${unformatted[@]}"
    printf 'Fix them with: scripts/format.sh\n'
    exit 1
fi
echo "All ${#sources[@]} C++ sources are laid out as .clang-format says."
