"""Both formats in a real DAW: Ardour 7 without its window (ardour7-lua and ardour_session.lua)."""

import os
import shutil
import time
import unittest

import hosttools

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour_session.lua")
NOTE_SAMPLES = [12000, 120000]  # the region's two notes at 120 beats per minute and 48 kHz
KNOBS = {"0": "0.300000", "4": "0.800000"}  # VST3 parameter index: value set before saving


class ArdourTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        self.env["LV2_PATH"] = os.path.dirname(hosttools.LV2_BUNDLE)
        self.vst3_folder = self.path("vst3")
        self.install_vst3_for_ardour()

    def install_vst3_for_ardour(self):
        """Ardour keeps a cache of scanned VST3 modules and trusts an entry only if it is newer
        than the module: the copy is dated back, then scanned by Ardour's own scanner (which
        wants an absolute path)."""
        bundle = os.path.join(self.vst3_folder, "Quillwave.vst3")
        shutil.copytree(hosttools.VST3_BUNDLE, bundle)
        an_hour_ago = time.time() - 3600
        for folder, _, files in os.walk(bundle):
            for name in files + [""]:
                os.utime(os.path.join(folder, name), (an_hour_ago, an_hour_ago))
        self.run_tool(["/usr/lib/ardour7/ardour-vst3-scanner", "-q", bundle],
                      env=dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7"))

    def ardour(self, *arguments):
        output = self.run_tool(["ardour7-lua", SCRIPT, *arguments], timeout=300)
        return [line.split()[1:] for line in output.splitlines() if line.startswith("RESULT ")]

    def bounces(self, results):
        return {tuple(fields[1:4]): fields[4] for fields in results if fields[0] == "bounce"}

    def test_a_session_plays_both_formats_at_the_notes_times_and_keeps_the_vst3_knobs(self):
        session = self.path("session")
        created = self.ardour("create", session, self.vst3_folder, hosttools.LV2_URI)
        reopened = self.ardour("reopen", session, self.vst3_folder)

        for results in (created, reopened):
            self.assertEqual(sorted(f[1:] for f in results if f[0] == "plugin"), [["lv2", "Quillwave"], ["vst3", "Quillwave"]])

        self.assertEqual({f[1]: f[2] for f in reopened if f[0] == "knob"}, KNOBS)

        bounces = {**self.bounces(created), **self.bounces(reopened)}
        self.assertEqual(len(bounces), 8)  # two formats, two stages, two channels
        for (track, stage, channel), path in sorted(bounces.items()):
            with self.subTest(track=track, stage=stage, channel=channel):
                rate, channels = hosttools.read_wav(path)
                self.assertEqual(rate, 48000)
                self.assertEqual(hosttools.note_onsets(channels[0]), NOTE_SAMPLES)

        # The knobs came back into the plug-in, not only into Ardour's controls: it sounds the same.
        for channel in ("0", "1"):
            self.assertEqual(hosttools.read_wav(bounces["vst3", "created", channel]),
                             hosttools.read_wav(bounces["vst3", "reopened", channel]))


if __name__ == "__main__":
    unittest.main()
