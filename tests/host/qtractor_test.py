"""The CLAP plug-in as Qtractor 0.9.31 (Debian) finds it: through the program Qtractor itself runs
to scan plug-ins, which loads each module, makes an instance and reads its ports, parameters and
editor. (These machines have no ALSA sequencer, which Qtractor's MIDI engine needs, so a session
that plays it is out of reach here.)"""

import os
import subprocess
import unittest

import hosttools

SCANNER = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan"


class QtractorTest(hosttools.HostTestCase):
    def scan(self, *modules):
        """The scanner's answer for each module, as Qtractor reads it: one line of fields each."""
        request = "".join("CLAP:%s\n" % module for module in modules)
        result = subprocess.run([SCANNER], input=request, env=self.env, capture_output=True, text=True, timeout=hosttools.HANG_GUARD)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return [line.split("|") for line in result.stdout.splitlines() if line.startswith("CLAP|")]

    def test_its_scanner_finds_an_instrument_with_a_midi_input_six_knobs_and_an_editor(self):
        foreign = "/usr/lib/clap/ZamComp.clap"  # the scanner first, on a plug-in no one here wrote
        (kind, name, audio, midi, controls, flags, path, index, identity), zam = self.scan(hosttools.CLAP_MODULE, foreign)
        self.assertEqual(zam[1:3], ["ZamComp", "1:1"])

        self.assertEqual((kind, name, path, index), ("CLAP", "Quillwave", hosttools.CLAP_MODULE, "0"))
        self.assertEqual(audio, "0:2", "no audio input, a stereo output")
        self.assertEqual(midi, "1:0", "one note input")
        self.assertEqual(controls, "6:0", "the six knobs")
        self.assertIn("GUI", flags.split(","))
        self.assertIn("RT", flags.split(","))
        self.assertRegex(identity, r"^0x[0-9a-f]+$")  # Qtractor's hash of our ID, seeded anew in each process


if __name__ == "__main__":
    unittest.main()
