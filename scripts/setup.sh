#!/usr/bin/env bash
# Installs from Debian's archive whatever the build needs and is not yet installed; with
# --release, also what scripts/release.sh needs; with --demo, what scripts/make-demo.sh needs;
# with --tests, all of that and what the whole test suite needs. A second run with everything
# present does nothing but check.
#
#   scripts/setup.sh [--tests | --release | --demo]
set -euo pipefail

packages=(
    # toolchain; patch applies cmake/patches/ to a copy of JUCE's plug-in client
    cmake ninja-build g++ pkg-config patch
    # JUCE 7.0.5 with its CMake support and the VST3 SDK it bundles
    juce-modules-source
    # the default sans font: without one, headless text silently draws nothing
    fonts-dejavu-core fontconfig
    # a virtual X display for the editor through the host side
    xvfb xauth
    # the standalone app's JACK audio and MIDI (JUCE's ALSA support needs libasound2-dev, which
    # juce-modules-source brings)
    libjack-jackd2-dev
    # the CLAP headers (1.1), which only DPF's sources ship
    dpf-source
)

# The demo recording and its spectrogram in docs/ (scripts/make-demo.sh); the tests run that too.
if [ "${1:-}" = "--demo" ] || [ "${1:-}" = "--tests" ]; then
    packages+=(sox opus-tools)
fi

# The downloads (scripts/release.sh): the Windows build's cross compiler and zlib (with the
# Debian source packages of libpng and libjpeg unpacked by dpkg-dev), the packers and NSIS for
# the Windows installer.
if [ "${1:-}" = "--release" ] || [ "${1:-}" = "--tests" ]; then
    packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev zip unzip nsis)
    # The arm64 builds: the cross compiler, Debian's arm64 libraries that JUCE builds against (and
    # the package's Depends are worked out from), beside this machine's own, and qemu-user, which
    # runs the arm64 programs the build itself runs (JUCE's LV2 description writer). No curl: JUCE's
    # is off, and the arm64 one would remove juce-modules-source.
    packages+=(g++-aarch64-linux-gnu qemu-user)
    packages+=(libc6:arm64 libstdc++6:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64
               zlib1g-dev:arm64 libasound2-dev:arm64 libjack-jackd2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libxrandr-dev:arm64
               libxinerama-dev:arm64 libxcursor-dev:arm64 libxrender-dev:arm64)
fi

if [ "${1:-}" = "--tests" ]; then
    packages+=(
        # tests and benchmarks, the layout check and the linter; lilv and a peer synth (mda JX10)
        # for the benchmark's rows through a host
        libgtest-dev libgmock-dev libbenchmark-dev python3 clang-format-14 clang-tidy-14 liblilv-dev mda-lv2
        # sanitizers and libFuzzer
        clang-14 libclang-rt-14-dev
        # the Windows builds under Wine, with a PE reader
        wine wine64 python3-pefile
        # the downloads: Debian's package checker, a clean Debian 12 root to install into, and the
        # software centres' metadata checker
        lintian debootstrap appstream
        # the arm64 package's clean root, whose programs the kernel runs through the emulator
        qemu-user-static
        # real hosts: lilv's tools with the LV2 core vocabulary and its checker (lv2_validate, which
        # runs sord_validate), serd's reader, Ardour (headless through its Lua interpreter), jalv,
        # Qtractor (its plug-in scanner, for the CLAP), a JACK server with a dummy backend for jalv
        # and the app, clicks and window handling under Xvfb, and the desktop entry's checker
        lilv-utils lv2-dev sordi serdi ardour jalv jackd2 xdotool python3-xlib desktop-file-utils qtractor
        # CLAP plug-ins no one here wrote, to check the tests' CLAP host on; a user's mouse, faked
        # through X's test extension
        zam-plugins libxtst-dev
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Debian's arm64 packages beside this machine's (multiarch).
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
