"""The downloads in dist/, as scripts/release.sh made them: their names and sums, what the Debian
package holds and what lintian says of it, the zip's contents, and the portable tarball
unpacked and installed into a private home, as a user of another distribution would."""

import hashlib
import os
import subprocess
import tarfile
import unittest
import zipfile

import hosttools
import releasetools
from releasetools import download

# The factory presets, as the build made them: one VST3 preset file each.
PRESETS = sorted(os.listdir(os.path.join(os.environ["QUILLWAVE_BUILD_DIR"], "presets", "VST3")))

# Each Linux download's machine: Debian's name for it, the name the tarball and the VST3's Contents
# folder use, and the ELF machine code of its programs.
LINUX_MACHINES = [("amd64", "x86_64", 62), ("arm64", "aarch64", 183)]
TARBALL_MACHINE = {"amd64": "x86_64", "arm64": "arm64"}

DEB_FILES = {
    *("usr/share/vst3/presets/Kestrune/Quillwave/" + name for name in PRESETS),
    "usr/lib/lv2/Quillwave.lv2/presets.ttl",
    "usr/bin/quillwave",
    "usr/bin/quillwave-render",
    "usr/lib/clap/Quillwave.clap",
    "usr/lib/lv2/Quillwave.lv2/dsp.ttl",
    "usr/lib/lv2/Quillwave.lv2/libQuillwave.so",
    "usr/lib/lv2/Quillwave.lv2/manifest.ttl",
    "usr/lib/lv2/Quillwave.lv2/ui.ttl",
    "usr/lib/vst3/Quillwave.vst3/Contents/{machine}-linux/Quillwave.so",
    "usr/share/applications/quillwave.desktop",
    "usr/share/doc/quillwave/changelog.gz",
    "usr/share/doc/quillwave/copyright",
    "usr/share/icons/hicolor/scalable/apps/quillwave.svg",
    "usr/share/metainfo/com.kestrune.quillwave.metainfo.xml",
    "usr/share/man/man1/quillwave-render.1.gz",
    "usr/share/man/man1/quillwave.1.gz",
}

TARBALL_FILES = {
    *("vst3-presets/" + name for name in PRESETS),
    "Quillwave.lv2/presets.ttl",
    "Quillwave.lv2/dsp.ttl", "Quillwave.lv2/libQuillwave.so", "Quillwave.lv2/manifest.ttl", "Quillwave.lv2/ui.ttl",
    "Quillwave.vst3/Contents/{machine}-linux/Quillwave.so", "Quillwave.clap", "quillwave", "quillwave-render", "quillwave.desktop",
    "quillwave.svg",
    "install.sh", "README", "LICENSE",
}

ZIP_FILES = {"Quillwave.vst3/Contents/x86_64-win/Quillwave.vst3", "Quillwave.clap", "Quillwave.exe", "README.txt", "LICENSE",
             *("VST3 Presets/Kestrune/Quillwave/" + name for name in PRESETS)}


class DownloadsTest(hosttools.HostTestCase):
    def test_the_six_downloads_and_their_sums(self):
        names = [os.path.basename(download(pattern)) for pattern in
                 (r"quillwave_{version}_amd64\.deb", r"Quillwave-{version}-linux-x86_64\.tar\.gz", r"quillwave_{version}_arm64\.deb",
                  r"Quillwave-{version}-linux-arm64\.tar\.gz", r"Quillwave-{version}-windows-x64-setup\.exe",
                  r"Quillwave-{version}-windows-x64\.zip")]
        with open(os.path.join(releasetools.DIST, "SHA256SUMS")) as sums:
            listed = dict(reversed(line.split()) for line in sums)
        self.assertEqual(sorted(listed), sorted(names))
        for name, digest in listed.items():
            with open(os.path.join(releasetools.DIST, name), "rb") as file:
                self.assertEqual(hashlib.sha256(file.read()).hexdigest(), digest, name)

    def test_each_debian_package_holds_the_plugins_programs_and_documents_and_lintian_is_content(self):
        for architecture, machine, elf_machine in LINUX_MACHINES:
            with self.subTest(architecture):
                deb = download(r"quillwave_{version}_%s\.deb" % architecture)
                listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
                files = {line.split(None, 5)[5][2:] for line in listing.splitlines() if not line.startswith("d")}  # names may hold spaces
                # A build of uncommitted changes ("1.0.0-dirty") has a Debian revision, and so
                # Debian's name for its changelog.
                if "-dirty_" in os.path.basename(deb):
                    files = {name.replace("changelog.Debian.gz", "changelog.gz") for name in files}
                self.assertEqual(files, {name.format(machine=machine) for name in DEB_FILES})

                fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends"], capture_output=True, text=True,
                                        check=True).stdout
                self.assertIn("Package: quillwave\n", fields)
                self.assertIn("Architecture: %s\n" % architecture, fields)
                self.assertRegex(fields, r"Version: %s(-dirty)?\n" % releasetools.VERSION)
                for dependency in ("libc6", "libjack-jackd2-0", "libasound2", "libfreetype6", "libx11-6", "fonts-dejavu-core", "fontconfig-config"):
                    self.assertIn(dependency, fields)

                unpacked = self.path("deb-" + architecture)
                subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
                for binary in ("usr/bin/quillwave", "usr/bin/quillwave-render", "usr/lib/clap/Quillwave.clap",
                               "usr/lib/vst3/Quillwave.vst3/Contents/%s-linux/Quillwave.so" % machine):
                    with open(os.path.join(unpacked, binary), "rb") as file:
                        header = file.read(20)
                    self.assertEqual(int.from_bytes(header[18:20], "little"), elf_machine, binary)

                lintian = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True, text=True)
                self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
                self.assertFalse([line for line in lintian.stdout.splitlines() if line[:2] in ("E:", "W:")], lintian.stdout)

    def test_the_apps_appstream_metadata_validates_and_launches_its_menu_entry(self):
        deb = download(r"quillwave_{version}_amd64\.deb")
        unpacked = self.path("deb")
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        metainfo = os.path.join(unpacked, "usr", "share", "metainfo", "com.kestrune.quillwave.metainfo.xml")
        # No network here: the screenshot's and homepage's addresses are not fetched.
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(metainfo) as file:
            text = file.read()
        self.assertIn('<launchable type="desktop-id">quillwave.desktop</launchable>', text)
        self.assertTrue(os.path.isfile(os.path.join(unpacked, "usr", "share", "applications", "quillwave.desktop")))
        self.assertRegex(text, r'<release version="%s(-dirty)?" date="\d{4}-\d\d-\d\d"/>' % releasetools.VERSION)

    def test_the_zip_holds_the_vst3_the_app_and_the_documents(self):
        archive = download(r"Quillwave-{version}-windows-x64\.zip")
        top = os.path.basename(archive)[:-len(".zip")]
        with zipfile.ZipFile(archive) as zip:
            self.assertEqual({name for name in zip.namelist()}, {top + "/" + name for name in ZIP_FILES})
            self.assertIn("C:\\Program Files\\Common Files\\VST3", zip.read(top + "/README.txt").decode())
            self.assertIn("C:\\Program Files\\Common Files\\CLAP", zip.read(top + "/README.txt").decode())
            self.assertIn("C:\\ProgramData\\VST3 Presets", zip.read(top + "/README.txt").decode())

    def test_each_tarball_holds_the_plugins_programs_and_documents(self):
        for architecture, machine, _ in LINUX_MACHINES:
            with self.subTest(architecture):
                archive = download(r"Quillwave-{version}-linux-%s\.tar\.gz" % TARBALL_MACHINE[architecture])
                top = os.path.basename(archive)[:-len(".tar.gz")]
                with tarfile.open(archive) as tar:
                    self.assertEqual({member.name for member in tar.getmembers() if member.isfile()},
                                     {top + "/" + name.format(machine=machine) for name in TARBALL_FILES})
                    self.assertTrue(tar.extractfile(top + "/README").read().decode().startswith("Quillwave for Linux (%s)\n" % machine))

    def test_both_machines_describe_the_plugins_and_presets_with_the_same_files(self):
        # Each tree writes its LV2 description and presets under its own machine (the arm64 one
        # under emulation): what hosts read of them must not depend on the machine.
        described = {}
        for architecture, _, _ in LINUX_MACHINES:
            archive = download(r"Quillwave-{version}-linux-%s\.tar\.gz" % TARBALL_MACHINE[architecture])
            top = os.path.basename(archive)[:-len(".tar.gz")] + "/"
            with tarfile.open(archive) as tar:
                described[architecture] = {member.name[len(top):]: tar.extractfile(member).read() for member in tar.getmembers()
                                           if member.isfile() and (member.name.endswith(".ttl") or member.name.endswith(".vstpreset"))}
        self.assertEqual(len(described["amd64"]), 4 + len(PRESETS))
        self.assertEqual(described["arm64"], described["amd64"])

    def test_the_tarball_installs_into_a_home_renders_there_and_uninstalls(self):
        archive = download(r"Quillwave-{version}-linux-x86_64\.tar\.gz")
        top = os.path.basename(archive)[:-len(".tar.gz")]
        with tarfile.open(archive) as tar:
            tar.extractall(self.path("unpacked"))
        install = [os.path.join(self.path("unpacked"), top, "install.sh")]

        first = self.run_tool(install)
        printed = self.run_tool(install)  # a second run replaces the first
        self.assertEqual(first, printed)
        home = self.env["HOME"]
        render = os.path.join(home, ".local", "bin", "quillwave-render")
        for place in (os.path.join(home, ".vst3", "Quillwave.vst3"), os.path.join(home, ".lv2", "Quillwave.lv2"),
                      os.path.join(home, ".clap", "Quillwave.clap"), os.path.join(home, ".vst3", "presets", "Kestrune", "Quillwave"), render,
                      os.path.join(home, ".local", "bin", "quillwave")):
            self.assertIn(place, printed)

        # The installed renderer finds the installed plug-in by itself, and sounds as the build does.
        song = self.path("song.mid")
        releasetools.write_song(song)
        self.run_tool([render, song, "-o", self.path("installed.wav")])
        self.assertEqual(hosttools.read_wav(self.path("installed.wav")), releasetools.reference_render(self, song))

        self.assertIn("Removed " + render, self.run_tool(install + ["--uninstall"]))
        self.assertFalse(os.path.exists(render))
        self.assertIn("nothing to remove", self.run_tool(install + ["--uninstall"]))


if __name__ == "__main__":
    unittest.main()
