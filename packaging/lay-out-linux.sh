#!/usr/bin/env bash
# Lays out the Linux programs of a build tree as the portable folder ships them: the plug-in
# bundles and the CLAP module, the factory presets' VST3 files (vst3-presets/), the app as
# `quillwave`, `quillwave-render`, the menu entry, the icon, README, LICENSE and install.sh.
# packaging/install-files.sh installs from it; scripts/release.sh packs it into the tarball and
# the Debian package.
#
#   packaging/lay-out-linux.sh BUILD_DIR FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: packaging/lay-out-linux.sh BUILD_DIR FOLDER"
build="${1:?$usage}"
folder="${2:?$usage}"
# shellcheck source=/dev/null
. "$build/build-facts.sh" # where the build put each artefact

rm -rf "$folder"
mkdir -p "$folder"
cp -R "$QUILLWAVE_VST3" "$QUILLWAVE_LV2" "$folder/"
install -m 644 "$QUILLWAVE_CLAP" "$folder/Quillwave.clap"
install -d "$folder/vst3-presets"
install -m 644 "$QUILLWAVE_VST3_PRESETS"/*.vstpreset "$folder/vst3-presets/"
install -m 755 "$QUILLWAVE_APP" "$folder/quillwave"
install -m 755 "$build/tools/quillwave-render" "$folder/quillwave-render"
install -m 755 packaging/install.sh "$folder/install.sh"
install -m 644 packaging/linux/quillwave.desktop packaging/linux/quillwave.svg LICENSE "$folder/"
# The README's title names the machine the programs are for.
title="Quillwave for Linux ($QUILLWAVE_MACHINE)"
{
    echo "$title"
    echo "${title//?/=}"
    tail -n +3 packaging/README.linux
} > "$folder/README"
chmod 644 "$folder/README"
