#!/usr/bin/env bash
# Builds the Release plug-in (with link-time optimisation) and the offline host, installs
# Quillwave.vst3 into the per-user folder that Linux VST3 hosts scan, then renders the demo
# phrase and a picture of the editor through the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLWAVE_LTO=ON -DQUILLWAVE_TESTS=OFF -DQUILLWAVE_TOOLS=ON
cmake --build build/release --target Quillwave_VST3 quillwave-render -j 2

bundle=build/release/plugin/Quillwave_artefacts/Release/VST3/Quillwave.vst3
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/Quillwave.vst3.new"
cp -R "$bundle" "$dest/Quillwave.vst3.new"
rm -rf "$dest/Quillwave.vst3"
mv "$dest/Quillwave.vst3.new" "$dest/Quillwave.vst3"

demo="$PWD/build/demo"
mkdir -p "$demo"
render=build/release/tools/quillwave-render
"$render" --plugin "$dest/Quillwave.vst3" -o "$demo/quillwave-demo.wav" --screenshot "$demo/quillwave-panel.png"

echo "Installed the plug-in:  $dest/Quillwave.vst3"
echo "Demo phrase:            $demo/quillwave-demo.wav"
echo "Editor picture:         $demo/quillwave-panel.png"
echo "Render your own MIDI:   $render song.mid -o song.wav   (--help for more)"
