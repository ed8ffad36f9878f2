#!/usr/bin/env bash
# Renders the demo phrase through the built plug-in and writes what the README offers to hear and
# see before building: demo.opus, a compressed recording, and demo-spectrogram.png, its spectrogram.
#
#   scripts/make-demo.sh [FOLDER]     (default: docs)
#
# Builds the release preset (the plug-ins and quillwave-render) first, unless QUILLWAVE_RENDER
# names a quillwave-render to use (with its own default plug-in).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --demo

out="${1:-docs}"
mkdir -p "$out"

render="${QUILLWAVE_RENDER:-}"
if [ -z "$render" ]; then
    cmake --preset release
    cmake --build --preset release
    render=build/release/tools/quillwave-render
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$render" -o "$work/demo.wav"

# A fixed stream serial number, so that the same sound gives the same file.
opusenc --quiet --bitrate 128 --serial 1 --title "Quillwave: the demo phrase" --artist Kestrune \
    "$work/demo.wav" "$out/demo.opus"

# Mono, up to 12 kHz (where the sound is), about as wide as the panel picture.
sox "$work/demo.wav" -n remix - rate 24k \
    spectrogram -x 732 -y 257 -z 90 -t "Quillwave: the demo phrase" -c "" -o "$out/demo-spectrogram.png"

echo "Recording:    $out/demo.opus"
echo "Spectrogram:  $out/demo-spectrogram.png"
