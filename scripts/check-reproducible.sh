#!/usr/bin/env bash
# Builds the downloads twice, each time in a fresh clone of the last commit at its own path, and
# compares them byte for byte; names the first file that differs, down to the file inside an
# archive. Slow (two whole release builds, 20 to 30 minutes on two cores), so not part of the
# test command.
#
#   scripts/check-reproducible.sh [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

work="$(mkdir -p "${1:-build/reproducible}" && cd "${1:-build/reproducible}" && pwd)"
rm -rf "$work/first" "$work/second-at-another-path"

# No compiler cache: each run compiles everything itself.
export CCACHE_DISABLE=1

# Both builds are of the commit checked out now, even if another is committed while the first
# one builds.
commit="$(git rev-parse HEAD)"
for clone in first second-at-another-path; do
    git clone -q --no-hardlinks "$PWD" "$work/$clone"
    git -C "$work/$clone" checkout -q "$commit"
    echo "== building the downloads in $work/$clone"
    (cd "$work/$clone" && ./scripts/release.sh > "$work/$clone.log" 2>&1) || { echo "release.sh failed; see $work/$clone.log" >&2; exit 1; }
done

first="$work/first/dist" second="$work/second-at-another-path/dist"
if diff -r "$first" "$second" > /dev/null; then
    echo "reproducible: the two builds are the same"
    sed 's/^/  /' "$first/SHA256SUMS"
    exit 0
fi

# Name what differs: the download, then the first file inside it.
for download in $(cd "$first" && ls); do
    cmp -s "$first/$download" "$second/$download" && continue
    echo "NOT reproducible: dist/$download differs"
    inside="$work/inside"
    rm -rf "$inside" && mkdir -p "$inside/a" "$inside/b"
    case "$download" in
        *.deb) dpkg-deb -R "$first/$download" "$inside/a"; dpkg-deb -R "$second/$download" "$inside/b" ;;
        *.tar.gz) tar -xzf "$first/$download" -C "$inside/a"; tar -xzf "$second/$download" -C "$inside/b" ;;
        *.zip) unzip -q "$first/$download" -d "$inside/a"; unzip -q "$second/$download" -d "$inside/b" ;;
    esac
    (diff -rq "$inside/a" "$inside/b" || true) | head -n 1 | sed "s|$inside/[ab]/||g; s/^/  first differing file: /"
    exit 1
done
