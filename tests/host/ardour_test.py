"""Both formats in a real DAW: Ardour 7 without its window (ardour7-lua and ardour_session.lua),
and their factory presets there."""

import glob
import os
import re
import shutil
import subprocess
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

    def install_vst3_presets_for_ardour(self):
        """The factory presets' files in ~/.vst3/presets/<vendor>/<product>/ (not in folders below
        it), the one folder of VST3 presets that Ardour 7.3 lists for a plug-in it has not opened.
        (Opened, the plug-in also finds those in /usr/share/vst3/presets, where no test writes.)"""
        shutil.copytree(hosttools.VST3_PRESETS, os.path.join(self.env["HOME"], ".vst3", "presets", "Kestrune", "Quillwave"))

    def ardour(self, *arguments):
        """The RESULT lines of a run of the script, each as its fields; a run that does not end
        fails with what Ardour's threads were doing."""
        process = self.start(["ardour7-lua", SCRIPT, *arguments])
        try:
            process.wait(hosttools.HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.fail("ardour7-lua %s hung\n%s\n%s" % (" ".join(arguments), hosttools.thread_stacks(process), hosttools.output_of(process)))
        output = hosttools.output_of(process)
        self.assertEqual(process.returncode, 0, output)
        return [line.split("\t")[1:] for line in output.splitlines() if line.startswith("RESULT\t")]

    def load_preset(self, format, plugin, preset, *save_as):
        """Ardour's preset list for the plug-in, and the name of the preset it says it loaded."""
        results = self.ardour("preset", self.path("session"), self.vst3_folder, format, plugin, preset.name, str(len(hosttools.PARAMETERS)),
                              *save_as)
        return results, [fields[1] for fields in results if fields[0] == "preset"], [fields[1] for fields in results if fields[0] == "loaded"]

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

    def test_ardour_lists_the_vst3_factory_presets_from_the_users_folder_and_loads_one_by_name(self):
        self.install_vst3_presets_for_ardour()
        preset = hosttools.preset_unlike_init()
        # Regression: Ardour 7.3 hung for good here (JUCE's VST3 told it of the new values from
        # inside the load, and Ardour's answer waits on a lock its load holds).
        results, listed, loaded = self.load_preset("vst3", "Quillwave", preset, "Saved In Ardour")

        self.assertEqual(sorted(listed), sorted(p.name for p in hosttools.factory_presets()))
        self.assertEqual(loaded, [preset.name])
        knobs = {fields[2]: float(fields[3]) for fields in results if fields[0] == "knob"}
        hosttools.assert_knobs_hold(self, {id: knobs[name] for id, name in hosttools.PARAMETERS}, preset)

        # The preset Ardour saved is in the user's folder, where the app lists presets, and it is
        # a Quillwave preset (quillwave-render reads it as the app does, and the VST3 loads it):
        # it sounds as the factory preset it was saved from.
        saved = os.path.join(self.env["HOME"], ".vst3", "presets", "Kestrune", "Quillwave", "Saved In Ardour.vstpreset")
        self.assertTrue(os.path.isfile(saved), [fields for fields in results if fields[0] == "saved"])
        render = os.path.join(os.environ["QUILLWAVE_BUILD_DIR"], "tools", "quillwave-render")
        self.run_tool([render, "--plugin", hosttools.VST3_BUNDLE, "--preset", saved, "-o", self.path("saved.wav")])
        self.run_tool([render, "--plugin", hosttools.VST3_BUNDLE, "--preset", preset.name, "-o", self.path("factory.wav")])
        self.assertEqual(hosttools.read_wav(self.path("saved.wav")), hosttools.read_wav(self.path("factory.wav")))

    def test_ardour_lists_the_lv2_bundles_factory_presets_and_loads_one_by_name(self):
        preset = hosttools.preset_unlike_init()
        _, listed, loaded = self.load_preset("lv2", hosttools.LV2_URI, preset)

        self.assertEqual(sorted(listed), sorted(p.name for p in hosttools.factory_presets()))
        self.assertEqual(loaded, [preset.name])
        # The knobs as the plug-in itself saved them into the session (Ardour's Lua reads no LV2
        # patch property): JUCE's state string in the state Ardour keeps for it.
        states = glob.glob(self.path("session", "plugins", "*", "state*", "state.ttl"))
        self.assertEqual(len(states), 1, states)
        with open(states[0]) as turtle:
            state = re.search(r'<%s:StateString> "([^"]+)"' % re.escape(hosttools.LV2_URI), turtle.read()).group(1)
        hosttools.assert_knobs_hold(self, hosttools.state_string_values(state), preset)


if __name__ == "__main__":
    unittest.main()
