"""The arm64 quillwave-render, run under emulation, against the build machine's: the same real
MIDI file (and the demo phrase) rendered by both, each through its own build tree's VST3. The
two machines' maths libraries may round a last bit differently (glibc picks its sin and exp code
per processor), so the renders must agree within 1e-6, and the test says whether they are the
same bits."""

import os
import sys
import unittest

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), folder) for folder in ("../host", "../release")]
import hosttools  # noqa: E402
import releasetools  # noqa: E402

ARM64_RENDER = os.environ.get("QUILLWAVE_ARM64_RENDER", "")
NATIVE_RENDER = os.environ.get("QUILLWAVE_NATIVE_RENDER", "")
EMULATOR = os.environ.get("QUILLWAVE_EMULATOR", "").split()


class RenderAgainstNativeTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(NATIVE_RENDER), "no %s: build the release preset first (scripts/release.sh does)" % NATIVE_RENDER)

    def renders(self, *arguments):
        """(arm64, native) renders of the same command line, as (rate, channels)."""
        self.run_tool(EMULATOR + [ARM64_RENDER, *arguments, "-o", self.path("arm64.wav")], timeout=600)
        self.run_tool([NATIVE_RENDER, *arguments, "-o", self.path("native.wav")])
        return hosttools.read_wav(self.path("arm64.wav")), hosttools.read_wav(self.path("native.wav"))

    def assert_close(self, arm64, native):
        largest = releasetools.assert_sounds_alike(self, arm64, native)
        print("arm64 against %s: %s (largest difference %.3g)" % (os.uname().machine, "bit-identical" if arm64 == native else "not bit-identical", largest))
        self.assertGreater(max(abs(value) for value in native[1][0]), 0.01, "the render is silent")

    def test_a_midi_file_sounds_as_on_the_build_machine(self):
        song = self.path("song.mid")
        releasetools.write_song(song)
        self.assert_close(*self.renders(song, "--rate", "48000"))

    def test_the_demo_phrase_sounds_as_on_the_build_machine(self):
        self.assert_close(*self.renders("--rate", "44100"))


if __name__ == "__main__":
    unittest.main()
