#!/usr/bin/env bash
# Builds the Release plug-in (with link-time optimisation) and installs Quillwave.vst3 into the
# per-user folder that Linux VST3 hosts scan.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLWAVE_LTO=ON -DQUILLWAVE_TESTS=OFF
cmake --build build/release --target Quillwave_VST3 -j 2

bundle=build/release/plugin/Quillwave_artefacts/Release/VST3/Quillwave.vst3
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/Quillwave.vst3.new"
cp -R "$bundle" "$dest/Quillwave.vst3.new"
rm -rf "$dest/Quillwave.vst3"
mv "$dest/Quillwave.vst3.new" "$dest/Quillwave.vst3"

echo "Installed the plug-in: $dest/Quillwave.vst3"
