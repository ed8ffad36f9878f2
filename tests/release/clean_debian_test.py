"""The Debian packages on machines that never built anything: a minimal Debian 12 root made by
debootstrap, where apt installs the package with what its Depends bring from the archive, the
installed quillwave-render renders a MIDI file with no --plugin and no display to the same
samples as the build tree and draws the editor, text and all, as the golden picture, the LV2 is
listed, the app answers --version, and a purge leaves none of the package's files behind. The
arm64 package goes into an arm64 root, whose programs run under emulation (qemu-user-static,
through the kernel's binfmt_misc): there apt installs it, every binary finds its libraries, the
render sounds as the build machine's within 1e-6, the app answers and the purge is clean."""

import os
import shutil
import subprocess
import unittest

import hosttools
import releasetools

# The archive the machine's own apt uses.
MIRROR = "http://deb.debian.org/debian"
if os.path.exists("/etc/apt/sources.list.d/debian.sources"):
    with open("/etc/apt/sources.list.d/debian.sources") as sources:
        MIRROR = next((line.split()[1] for line in sources if line.startswith("URIs:")), MIRROR)


@unittest.skipUnless(os.geteuid() == 0, "debootstrap and chroot need root")
class CleanDebianTest(hosttools.HostTestCase):
    ARCHITECTURE = "amd64"
    MACHINE = "x86_64"

    def setUp(self):
        super().setUp()
        self.root = self.path("bookworm")
        self.make_root()
        subprocess.run(["mount", "-t", "proc", "proc", os.path.join(self.root, "proc")], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", os.path.join(self.root, "proc")])
        shutil.copy("/etc/resolv.conf", os.path.join(self.root, "etc", "resolv.conf"))

    def make_root(self):
        """A minimal root, kept as a tarball in the build tree after the first run: debootstrap
        takes minutes, and the root is only ever unpacked afresh."""
        kept = os.path.join(os.environ["QUILLWAVE_BUILD_DIR"], "bookworm-%s-minbase.tar" % self.ARCHITECTURE)
        if not os.path.exists(kept):
            fresh = self.path("debootstrap")
            self.run_tool(["debootstrap", "--arch=" + self.ARCHITECTURE, "--variant=minbase", "bookworm", fresh, MIRROR], timeout=2400)
            self.run_tool(["tar", "-C", fresh, "-cf", kept + ".part", "."], timeout=300)
            os.rename(kept + ".part", kept)
        os.makedirs(self.root)
        self.run_tool(["tar", "-C", self.root, "-xf", kept], timeout=300)

    def inside(self, *command, timeout=600, display=None):
        """A command in the root, with a plain environment: no build tree, and no DISPLAY unless
        one is given."""
        shown = ["DISPLAY=" + display] if display else []
        return self.run_tool(["chroot", self.root, "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                              "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive", *shown, *command], timeout=timeout)

    def share_the_x_display(self):
        """A private X server of the host's, reached from inside the root through its socket."""
        hosttools.start_xvfb(self)
        sockets = os.path.join(self.root, "tmp", ".X11-unix")
        os.makedirs(sockets, exist_ok=True)
        subprocess.run(["mount", "--bind", "/tmp/.X11-unix", sockets], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", sockets])
        return self.env["DISPLAY"]

    def install_the_package(self, timeout):
        """The root's machine's package, installed with apt (with the song to render copied in
        beside it): the files it installed."""
        deb = releasetools.download(r"quillwave_{version}_%s\.deb" % self.ARCHITECTURE)
        shutil.copy(deb, os.path.join(self.root, "tmp", "quillwave.deb"))
        releasetools.write_song(os.path.join(self.root, "tmp", "song.mid"))

        self.inside("apt-get", "update", "-q", timeout=timeout)
        self.inside("apt-get", "install", "-y", "-q", "--no-install-recommends", "/tmp/quillwave.deb", timeout=timeout)
        files = [path for path in self.inside("dpkg", "-L", "quillwave").splitlines()
                 if os.path.isfile(os.path.join(self.root, path.lstrip("/")))]

        with self.subTest("every binary finds every library it links"):
            for binary in ("/usr/bin/quillwave", "/usr/bin/quillwave-render", "/usr/lib/lv2/Quillwave.lv2/libQuillwave.so",
                           "/usr/lib/vst3/Quillwave.vst3/Contents/%s-linux/Quillwave.so" % self.MACHINE, "/usr/lib/clap/Quillwave.clap"):
                self.assertNotIn("not found", self.inside("ldd", binary), binary)
        return files

    def purge_leaves_nothing(self, files, timeout=600):
        self.inside("apt-get", "purge", "-y", "-q", "quillwave", timeout=timeout)
        self.assertEqual([path for path in files if os.path.lexists(os.path.join(self.root, path.lstrip("/")))], [])

    def test_installs_with_apt_renders_lists_answers_and_purges_clean(self):
        files = self.install_the_package(timeout=900)
        song = os.path.join(self.root, "tmp", "song.mid")

        with self.subTest("the installed renderer finds the installed plug-in and sounds as the build does"):
            self.inside("quillwave-render", "/tmp/song.mid", "-o", "/tmp/song.wav")
            self.assertEqual(hosttools.read_wav(os.path.join(self.root, "tmp", "song.wav")), releasetools.reference_render(self, song))

        with self.subTest("the installed editor draws the panel with its text, as the golden picture"):
            # With nothing but what the package's Depends bring: a font, and the font
            # configuration through which JUCE finds it.
            self.inside("quillwave-render", "--screenshot", "/tmp/panel.png", display=self.share_the_x_display())
            self.assertIsNone(releasetools.picture_difference(os.path.join(self.root, "tmp", "panel.png")))

        with self.subTest("the app answers without a display"):
            self.assertEqual(self.inside("quillwave", "--version").strip(), "Quillwave " + releasetools.VERSION)

        with self.subTest("lilv lists the LV2"):
            self.inside("apt-get", "install", "-y", "-q", "--no-install-recommends", "lilv-utils", timeout=900)
            self.assertIn(hosttools.LV2_URI, self.inside("lv2ls").split())

        self.purge_leaves_nothing(files)


# The kernel's entry for arm64 programs, as Debian's qemu-user-static states it for systemd-binfmt
# (the same line the kernel's register file takes): they run through the emulator, in a chroot
# too ("F": the emulator is opened once, here).
ARM64_BINFMT = "/usr/lib/binfmt.d/qemu-aarch64.conf"
BINFMT_MISC = "/proc/sys/fs/binfmt_misc"


def run_arm64_programs(test):
    """Makes the kernel run arm64 programs through qemu-user-static until the test ends, unless
    it already does."""
    if not os.path.exists(os.path.join(BINFMT_MISC, "register")):
        subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", BINFMT_MISC], check=True)
        test.addCleanup(subprocess.run, ["umount", BINFMT_MISC])
    entry = os.path.join(BINFMT_MISC, "qemu-aarch64")
    if os.path.exists(entry):
        return
    with open(ARM64_BINFMT) as line, open(os.path.join(BINFMT_MISC, "register"), "w") as register:
        register.write(line.read().strip())

    def unregister():
        with open(entry, "w") as file:
            file.write("-1")
    test.addCleanup(unregister)


@unittest.skipUnless(os.geteuid() == 0, "debootstrap and chroot need root")
@unittest.skipUnless(os.path.exists(ARM64_BINFMT), "no qemu-user-static to run an arm64 root with")
class CleanDebianArm64Test(CleanDebianTest):
    ARCHITECTURE = "arm64"
    MACHINE = "aarch64"

    def setUp(self):
        run_arm64_programs(self)
        super().setUp()

    def test_installs_with_apt_renders_lists_answers_and_purges_clean(self):
        files = self.install_the_package(timeout=2400)
        song = os.path.join(self.root, "tmp", "song.mid")

        with self.subTest("the installed renderer finds the installed plug-in and sounds as the build machine's"):
            self.inside("quillwave-render", "/tmp/song.mid", "-o", "/tmp/song.wav", timeout=1200)
            releasetools.assert_sounds_alike(self, hosttools.read_wav(os.path.join(self.root, "tmp", "song.wav")),
                                             releasetools.reference_render(self, song))

        with self.subTest("the app answers without a display"):
            self.assertEqual(self.inside("quillwave", "--version").strip(), "Quillwave " + releasetools.VERSION)

        self.purge_leaves_nothing(files, timeout=900)


if __name__ == "__main__":
    unittest.main()
