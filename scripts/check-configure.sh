#!/usr/bin/env bash
# Configures (without building) every combination of QUILLWAVE_TESTS and QUILLWAVE_TOOLS, each
# into build/configure-check/<combination>, so that no combination leans on a target only
# another one defines. CMake links a target name it does not know as a system library (-lname)
# and leaves the fault to the linker, so a link line naming one of the project's libraries that
# way fails here too. Fails naming the combination.
#
#   scripts/check-configure.sh
set -euo pipefail
cd "$(dirname "$0")/.."

failed=()
for tests in ON OFF; do
    for tools in ON OFF; do
        combination="tests-$tests-tools-$tools"
        tree="build/configure-check/$combination"
        log="$tree.log"
        mkdir -p "$tree"
        if ! cmake -S . -B "$tree" -G Ninja -DQUILLWAVE_TESTS=$tests -DQUILLWAVE_TOOLS=$tools > "$log" 2>&1; then
            failed+=("$combination")
            printf 'Configuring with QUILLWAVE_TESTS=%s QUILLWAVE_TOOLS=%s failed:\n' "$tests" "$tools"
            sed 's/^/  /' "$log"
        elif unknown="$(grep -o -- '-l[qQ]uillwave[A-Za-z0-9_]*' "$tree/build.ninja" | sort -u)" && [ -n "$unknown" ]; then
            failed+=("$combination")
            printf 'With QUILLWAVE_TESTS=%s QUILLWAVE_TOOLS=%s, link lines name targets that this combination does not define:\n' "$tests" "$tools"
            printf '  %s\n' $unknown
        fi
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    printf 'These combinations do not configure cleanly: %s\n' "${failed[*]}"
    exit 1
fi
echo "Every combination of QUILLWAVE_TESTS and QUILLWAVE_TOOLS configures."
