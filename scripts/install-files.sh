#!/usr/bin/env bash
# Copies the plug-ins and the app from a build tree into the user's folders, where hosts and
# desktop menus look for them, and prints where each went. scripts/install.sh builds, then runs
# this.
#
#   scripts/install-files.sh BUILD_DIR
#
# VST3_DIR, LV2_DIR and PREFIX override the folders (~/.vst3, ~/.lv2 and ~/.local).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:?usage: scripts/install-files.sh BUILD_DIR}"
artefacts="$build/plugin/Quillwave_artefacts/Release"
vst3_dir="${VST3_DIR:-$HOME/.vst3}"
lv2_dir="${LV2_DIR:-$HOME/.lv2}"
prefix="${PREFIX:-$HOME/.local}"

# A bundle is replaced whole, so that a host never finds half of an old one and half of a new one.
install_bundle() {
    local source="$1" folder="$2"
    local target="$folder/$(basename "$source")"
    mkdir -p "$folder"
    rm -rf "$target.new"
    cp -R "$source" "$target.new"
    rm -rf "$target"
    mv "$target.new" "$target"
}

install_bundle "$artefacts/VST3/Quillwave.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/Quillwave.lv2" "$lv2_dir"

install -D -m 755 "$artefacts/Standalone/Quillwave" "$prefix/bin/quillwave"
install -D -m 644 standalone/quillwave.svg "$prefix/share/icons/hicolor/scalable/apps/quillwave.svg"
mkdir -p "$prefix/share/applications"
sed "s|@BINARY@|$prefix/bin/quillwave|" standalone/quillwave.desktop.in > "$prefix/share/applications/quillwave.desktop"

echo "Installed the VST3 plug-in:  $vst3_dir/Quillwave.vst3"
echo "Installed the LV2 plug-in:   $lv2_dir/Quillwave.lv2"
echo "Installed the app:           $prefix/bin/quillwave"
echo "Desktop menu entry:          $prefix/share/applications/quillwave.desktop"
echo "Icon:                        $prefix/share/icons/hicolor/scalable/apps/quillwave.svg"
