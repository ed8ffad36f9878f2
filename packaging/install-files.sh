#!/usr/bin/env bash
# Installs the plug-ins, the app and quillwave-render of a build tree into the user's folders,
# where hosts and desktop menus look for them, and prints where each went: the same install as
# the portable tarball's install.sh, from the same layout. scripts/install.sh builds, then runs
# this.
#
#   packaging/install-files.sh BUILD_DIR
#
# VST3_DIR, LV2_DIR, CLAP_DIR and PREFIX override the folders (~/.vst3, ~/.lv2, ~/.clap and ~/.local).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:?usage: packaging/install-files.sh BUILD_DIR}"
folder="$build/install-layout"
./packaging/lay-out-linux.sh "$build" "$folder"
"$folder/install.sh"
