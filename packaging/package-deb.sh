#!/usr/bin/env bash
# Builds the Debian 12 binary package quillwave from the portable Linux folder
# (packaging/lay-out-linux.sh): the plug-ins under /usr/lib, the programs in /usr/bin, the VST3
# presets, menu entry, icon, AppStream metadata and man pages under /usr/share, the copyright and
# changelog. Its Depends come
# from the binaries (dpkg-shlibdeps), plus what JUCE opens at run time, which no binary names.
# Run by scripts/release.sh, with SOURCE_DATE_EPOCH and QUILLWAVE_VENDOR (the build's) set.
#
#   packaging/package-deb.sh FOLDER VERSION OUTPUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

folder="${1:?usage: packaging/package-deb.sh FOLDER VERSION OUTPUT_DIR}"
version="${2:?usage: packaging/package-deb.sh FOLDER VERSION OUTPUT_DIR}"
output="${3:?usage: packaging/package-deb.sh FOLDER VERSION OUTPUT_DIR}"
: "${SOURCE_DATE_EPOCH:?packaging/package-deb.sh: SOURCE_DATE_EPOCH must be set}"
: "${QUILLWAVE_VENDOR:?packaging/package-deb.sh: QUILLWAVE_VENDOR must be set}"

maintainer="$QUILLWAVE_VENDOR <packages@kestrune.com>"
# The machine the programs are for, from the VST3's one Contents folder: Debian's name for it, and
# the multiarch triplet under which dpkg-shlibdeps finds that machine's libraries.
machine="$(basename "$(ls -d "$folder/Quillwave.vst3/Contents/"*-linux)")"
machine="${machine%-linux}"
case "$machine" in
    x86_64) architecture=amd64 ;;
    aarch64) architecture=arm64 ;;
    *) echo "package-deb.sh: no Debian architecture for $machine" >&2; exit 1 ;;
esac
export DEB_HOST_ARCH="$architecture" DEB_HOST_MULTIARCH="$machine-linux-gnu" DEB_HOST_GNU_TYPE="$machine-linux-gnu"
# JUCE loads libX11 and its companions with dlopen for every window, and the panel's text needs
# a font, which JUCE finds through the font folders /etc/fonts/fonts.conf names (a file of
# fontconfig-config's; without it no text is drawn). No binary names them, so dpkg-shlibdeps
# cannot find them.
opened_at_run_time="libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core, fontconfig-config"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/quillwave"

presets="$root/usr/share/vst3/presets/$QUILLWAVE_VENDOR/Quillwave"
install -d "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/lib/clap" "$root/usr/bin" "$root/usr/share/applications" "$root/usr/share/metainfo" "$presets" \
           "$root/usr/share/icons/hicolor/scalable/apps" "$root/usr/share/man/man1" "$root/usr/share/doc/quillwave" "$root/DEBIAN"
cp -R "$folder/Quillwave.vst3" "$root/usr/lib/vst3/"
cp -R "$folder/Quillwave.lv2" "$root/usr/lib/lv2/"
install -m 644 "$folder/Quillwave.clap" "$root/usr/lib/clap/"
install -m 644 "$folder/vst3-presets/"*.vstpreset "$presets/"
install -m 755 "$folder/quillwave" "$folder/quillwave-render" "$root/usr/bin/"
install -m 644 "$folder/quillwave.desktop" "$root/usr/share/applications/"
install -m 644 "$folder/quillwave.svg" "$root/usr/share/icons/hicolor/scalable/apps/"
install -m 644 packaging/debian/copyright "$root/usr/share/doc/quillwave/"

date_of_man_pages="$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"
# What software centres list of the app, this release dated as the commit.
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date_of_man_pages/g" packaging/appstream/com.kestrune.quillwave.metainfo.xml \
    > "$root/usr/share/metainfo/com.kestrune.quillwave.metainfo.xml"
for page in quillwave quillwave-render; do
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date_of_man_pages/g" "packaging/man/$page.1.in" | gzip -9n > "$root/usr/share/man/man1/$page.1.gz"
done
# A version with a Debian revision (as "1.0.0-dirty" reads) keeps its changelog under Debian's name.
changelog=changelog.gz
[[ "$version" != *-* ]] || changelog=changelog.Debian.gz
sed -e "s/@VERSION@/$version/g" -e "s/@MAINTAINER@/$maintainer/g" -e "s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/g" \
    packaging/debian/changelog.in | gzip -9n > "$root/usr/share/doc/quillwave/$changelog"

# Plain permissions, whatever the umask of the machine: programs 755, everything else 644.
find "$root" -type d -exec chmod 755 {} +
find "$root/usr" -type f -exec chmod 644 {} +
chmod 755 "$root/usr/bin/"*

# dpkg-shlibdeps reads the package's name from a debian/control of its own.
mkdir -p "$work/source/debian"
printf 'Source: quillwave\n\nPackage: quillwave\nArchitecture: %s\n' "$architecture" > "$work/source/debian/control"
binaries=("$root/usr/bin/quillwave" "$root/usr/bin/quillwave-render" "$root/usr/lib/lv2/Quillwave.lv2/libQuillwave.so"
          "$root/usr/lib/vst3/Quillwave.vst3/Contents/$machine-linux/Quillwave.so" "$root/usr/lib/clap/Quillwave.clap")
shlibs="$(cd "$work/source" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')"
depends="$shlibs"
for package in ${opened_at_run_time//,/ }; do
    [[ ", $shlibs," == *", $package"[\ ,]* ]] || depends+=", $package"
done

# What dpkg would count: each file's size in KiB rounded up, one for each folder.
installed_size="$(find "$root/usr" \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) | awk '{ total += int(($1 + 1023) / 1024) } END { print total }')"

sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$maintainer/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    -e "s/@DEPENDS@/$depends/" -e "s/@ARCHITECTURE@/$architecture/" packaging/debian/control.in > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$output"
dpkg-deb --root-owner-group -Zxz --build "$root" "$output/quillwave_${version}_${architecture}.deb" > /dev/null
