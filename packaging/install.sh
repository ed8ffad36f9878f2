#!/bin/sh
# Installs Quillwave from this folder for the current user, where Linux hosts and desktop menus
# look: the plug-ins into ~/.vst3, ~/.lv2 and ~/.clap, the factory presets' VST3 files into
# ~/.vst3/presets/Kestrune/Quillwave, the app and quillwave-render into ~/.local/bin, the menu
# entry and icon under ~/.local/share. Prints where each went. A second run replaces the first
# install; presets of the user's own in that folder stay.
#
#   ./install.sh               install
#   ./install.sh --uninstall   remove exactly what an install put there
#
# VST3_DIR, LV2_DIR, CLAP_DIR and PREFIX move the folders (defaults ~/.vst3, ~/.lv2, ~/.clap and
# ~/.local).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
vst3_dir=${VST3_DIR:-$HOME/.vst3}
lv2_dir=${LV2_DIR:-$HOME/.lv2}
clap_dir=${CLAP_DIR:-$HOME/.clap}
prefix=${PREFIX:-$HOME/.local}

vst3="$vst3_dir/Quillwave.vst3"
lv2="$lv2_dir/Quillwave.lv2"
clap="$clap_dir/Quillwave.clap"
presets="$vst3_dir/presets/Kestrune/Quillwave"
app="$prefix/bin/quillwave"
render="$prefix/bin/quillwave-render"
entry="$prefix/share/applications/quillwave.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/quillwave.svg"

# A bundle is replaced whole, so that a host never finds half of an old one and half of a new one.
install_bundle() {
    mkdir -p "$(dirname "$2")"
    rm -rf "$2.new"
    cp -R "$1" "$2.new"
    rm -rf "$2"
    mv "$2.new" "$2"
}

install_file() {
    mkdir -p "$(dirname "$3")"
    cp "$2" "$3.new"
    chmod "$1" "$3.new"
    mv "$3.new" "$3"
}

if [ "${1:-}" = "--uninstall" ]; then
    removed=0
    for path in "$vst3" "$lv2" "$clap" "$app" "$render" "$entry" "$icon"; do
        if [ -e "$path" ]; then
            rm -rf "$path"
            echo "Removed $path"
            removed=1
        fi
    done
    # The factory presets by name: what else the folder holds is the user's.
    for preset in "$here"/vst3-presets/*.vstpreset; do
        path="$presets/$(basename "$preset")"
        if [ -e "$path" ]; then
            rm -f "$path"
            echo "Removed $path"
            removed=1
        fi
    done
    rmdir "$presets" "$(dirname "$presets")" "$vst3_dir/presets" 2>/dev/null || true
    [ "$removed" = 1 ] || echo "Quillwave is not installed here: nothing to remove."
    exit 0
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--uninstall]" >&2
    exit 2
fi

install_bundle "$here/Quillwave.vst3" "$vst3"
install_bundle "$here/Quillwave.lv2" "$lv2"
install_file 644 "$here/Quillwave.clap" "$clap"
for preset in "$here"/vst3-presets/*.vstpreset; do
    install_file 644 "$preset" "$presets/$(basename "$preset")"
done
install_file 755 "$here/quillwave" "$app"
install_file 755 "$here/quillwave-render" "$render"
install_file 644 "$here/quillwave.svg" "$icon"
mkdir -p "$(dirname "$entry")"
sed "s|^Exec=.*|Exec=$app|" "$here/quillwave.desktop" > "$entry.new"
mv "$entry.new" "$entry"

echo "Installed the VST3 plug-in:  $vst3"
echo "Installed the LV2 plug-in:   $lv2"
echo "Installed the CLAP plug-in:  $clap"
echo "Installed the VST3 presets:  $presets"
echo "Installed the app:           $app"
echo "Installed the renderer:      $render"
echo "Desktop menu entry:          $entry"
echo "Icon:                        $icon"
