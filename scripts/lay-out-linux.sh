#!/usr/bin/env bash
# Lays out the Linux programs of a build tree as the portable folder ships them: the plug-in
# bundles, the app as `quillwave`, `quillwave-render`, the menu entry, the icon, README, LICENSE
# and install.sh. scripts/install-files.sh installs from it; scripts/release.sh packs it into
# the tarball and the Debian package.
#
#   scripts/lay-out-linux.sh BUILD_DIR FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:?usage: scripts/lay-out-linux.sh BUILD_DIR FOLDER}"
folder="${2:?usage: scripts/lay-out-linux.sh BUILD_DIR FOLDER}"
artefacts="$build/plugin/Quillwave_artefacts/Release"

rm -rf "$folder"
mkdir -p "$folder"
cp -R "$artefacts/VST3/Quillwave.vst3" "$artefacts/LV2/Quillwave.lv2" "$folder/"
install -m 755 "$artefacts/Standalone/Quillwave" "$folder/quillwave"
install -m 755 "$build/tools/quillwave-render" "$folder/quillwave-render"
install -m 755 packaging/install.sh "$folder/install.sh"
install -m 644 standalone/quillwave.desktop standalone/quillwave.svg LICENSE "$folder/"
install -m 644 packaging/README.linux "$folder/README"
