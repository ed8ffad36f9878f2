#!/usr/bin/env bash
# Builds the Release plug-ins and app (with link-time optimisation) and the offline host; installs
# Quillwave.vst3, Quillwave.lv2 and Quillwave.clap into the per-user folders that Linux hosts scan and the app with
# its desktop menu entry (packaging/install-files.sh); then renders the demo phrase and a picture of
# the editor through the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

cmake --preset release
cmake --build --preset release

./packaging/install-files.sh build/release
dest="${VST3_DIR:-$HOME/.vst3}"

demo="$PWD/build/demo"
mkdir -p "$demo"
render=build/release/tools/quillwave-render
"$render" --plugin "$dest/Quillwave.vst3" -o "$demo/quillwave-demo.wav" --screenshot "$demo/quillwave-panel.png"

echo "Demo phrase:            $demo/quillwave-demo.wav"
echo "Editor picture:         $demo/quillwave-panel.png"
echo "Render your own MIDI:   $render song.mid -o song.wav   (--help for more)"
