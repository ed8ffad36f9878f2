#!/usr/bin/env bash
# Builds the downloads into dist/, from the last commit:
#   quillwave_<version>_amd64.deb              the Debian 12 package
#   Quillwave-<version>-linux-x86_64.tar.gz    the portable folder, with its install.sh
#   quillwave_<version>_arm64.deb              the same two for Linux on AArch64 (Raspberry Pi
#   Quillwave-<version>-linux-arm64.tar.gz     OS 64-bit, Debian 12 arm64), cross-built
#   Quillwave-<version>-windows-x64-setup.exe  the Windows installer (NSIS)
#   Quillwave-<version>-windows-x64.zip        the Windows VST3 and app, for those who want no installer
#   SHA256SUMS
# Two runs in fresh clones at any paths give the same bytes (scripts/check-reproducible.sh).
#
#   scripts/release.sh [--allow-dirty]
#
# It refuses a tree with uncommitted changes, so that every download names a commit;
# --allow-dirty builds one anyway, with "-dirty" in its version.
set -euo pipefail
cd "$(dirname "$0")/.."

allow_dirty=no
case "${1:-}" in
    "") ;;
    --allow-dirty) allow_dirty=yes ;;
    *) echo "usage: scripts/release.sh [--allow-dirty]" >&2; exit 2 ;;
esac

suffix=""
if [ -n "$(git status --porcelain)" ]; then
    if [ "$allow_dirty" = no ]; then
        echo "release.sh: the tree has uncommitted changes; commit them first, so that the downloads name a commit (or try it out with --allow-dirty)" >&2
        exit 1
    fi
    suffix="-dirty"
fi

./scripts/setup.sh --release

# What the steps below run, and the Debian package each comes from.
while read -r tool package; do
    if ! command -v "$tool" > /dev/null; then
        echo "release.sh: $tool is missing; install Debian's package $package" >&2
        exit 1
    fi
done << 'TOOLS'
cmake cmake
ninja ninja-build
x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
qemu-aarch64 qemu-user
dpkg-shlibdeps dpkg-dev
dpkg-deb dpkg
zip zip
makensis nsis
gzip gzip
sha256sum coreutils
TOOLS

# Every date the build writes is the last commit's, and nothing depends on the local zone or
# language.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8

cmake --preset release
cmake --build --preset release
# The version and the vendor as the build states them (and where it put each artefact).
# shellcheck source=/dev/null
. build/release/build-facts.sh
export QUILLWAVE_VENDOR
version_numbers="$QUILLWAVE_VERSION"
version="$version_numbers$suffix"

# The arm64 tree: the same programs, cross-built (its tests are the test command's).
cmake --preset linux-arm64
cmake --build --preset linux-arm64-release

./scripts/windows-deps.sh build/windows-deps
cmake --preset windows
cmake --build --preset windows --target Quillwave_VST3 Quillwave_CLAP Quillwave_Standalone

rm -rf dist build/package
mkdir -p dist build/package

# Files in the archives: plain permissions and the commit's time, listed by name.
normalise() {
    find "$1" -type d -exec chmod 755 {} +
    find "$1" -type f -exec chmod 644 {} +
    for program in "${@:2}"; do chmod 755 "$1/$program"; done
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The portable folder's tarball and the Debian package, for each Linux machine: its build tree,
# the machine in the tarball's name, and Debian's name for it.
linux_downloads=()
while read -r tree machine architecture; do
    linux="Quillwave-$version-linux-$machine"
    ./packaging/lay-out-linux.sh "$tree" "build/package/$linux"
    normalise "build/package/$linux" quillwave quillwave-render install.sh
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner -C build/package -cf - "$linux" \
        | gzip -9n > "dist/$linux.tar.gz"
    ./packaging/package-deb.sh "build/package/$linux" "$version" dist
    linux_downloads+=("quillwave_${version}_$architecture.deb" "$linux.tar.gz")
done << 'LINUX'
build/release x86_64 amd64
build/linux-arm64 arm64 arm64
LINUX

windows="Quillwave-$version-windows-x64"
mkdir -p "build/package/$windows"
(
    # shellcheck source=/dev/null
    . build/windows/build-facts.sh
    cp -R "$QUILLWAVE_VST3" "build/package/$windows/"
    cp "$QUILLWAVE_CLAP" "$QUILLWAVE_APP" "build/package/$windows/"
)
# The factory presets, made by the Linux build, for %PROGRAMDATA%\VST3 Presets.
mkdir -p "build/package/$windows/VST3 Presets/$QUILLWAVE_VENDOR/Quillwave"
cp "$QUILLWAVE_VST3_PRESETS"/*.vstpreset "build/package/$windows/VST3 Presets/$QUILLWAVE_VENDOR/Quillwave/"
cp LICENSE "build/package/$windows/LICENSE"
cp packaging/windows/README.txt "build/package/$windows/README.txt"
normalise "build/package/$windows"
(cd build/package && find "$windows" -type f | LC_ALL=C sort | zip -X -D -q -9 "../../dist/$windows.zip" -@)

# The installer, from the same folder. (NSIS warns of every name with "setup" in it, as the
# installer's name has on purpose: that is the warning left out.)
makensis -V2 -DVERSION="$version" -DVERSION_NUMBERS="$version_numbers" -DVENDOR="$QUILLWAVE_VENDOR" -DFILES="$PWD/build/package/$windows" \
    -DOUTFILE="$PWD/dist/$windows-setup.exe" packaging/windows/installer.nsi | { grep -v -e '^$' -e 'Insecure filename' -e '^1 warning:$' || true; }

(cd dist && sha256sum "${linux_downloads[@]}" "$windows-setup.exe" "$windows.zip" > SHA256SUMS)
echo "release.sh: built in dist/:"
sed 's/^/  /' dist/SHA256SUMS
