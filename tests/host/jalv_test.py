"""The LV2 bundle in an LV2 host that is not built on JUCE: jalv (GTK, and its console), on a
JACK server with its dummy backend under Xvfb. Its window embeds the plug-in's editor, MIDI from
JACK plays, and it lists and loads the factory presets."""

import os
import re
import subprocess
import unittest

from Xlib import X

import hosttools
from hosttools import wait_until


class JalvTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        hosttools.start_xvfb(self)
        hosttools.start_jack(self)
        self.env["LV2_PATH"] = os.path.dirname(hosttools.LV2_BUNDLE)

    def editor_inside(self, host):
        """The plug-in's own window, somewhere inside the host's."""
        def search(window):
            geometry = window.get_geometry()
            if (geometry.width, geometry.height) == hosttools.PANEL and window.get_attributes().map_state == X.IsViewable:
                return window
            for child in window.query_tree().children:
                found = search(child)
                if found:
                    return found
            return None
        return search(host.window)

    def test_jalv_shows_the_editor_in_its_window_and_plays_midi_from_jack(self):
        jalv = hosttools.WindowedProcess(self, ["jalv.gtk3", hosttools.LV2_URI], "Quillwave")

        editor = wait_until(lambda: self.editor_inside(jalv))
        self.assertIsNotNone(editor, jalv.log())
        jalv.assert_shows_panel(editor)

        sequencer = hosttools.start_sequencer(self, 24000, 60, 12000)
        samples = hosttools.record(self, ["Quillwave:audio_out_1", "Quillwave:audio_out_2"], 3,
                                   lambda: self.run_tool(["jack_connect", sequencer, "Quillwave:in"]))
        self.assertGreater(max(map(abs, samples)), 0.01)

        jalv.close_window()
        self.assertEqual(jalv.wait_for_exit(), 0, jalv.log())

    def console_command(self, jalv, command):
        """What jalv's console answers to a command: all it writes until its next prompt."""
        before = hosttools.output_of(jalv)
        jalv.stdin.write(command + "\n")
        jalv.stdin.flush()
        self.assertTrue(wait_until(lambda: hosttools.output_of(jalv).count("> ") > before.count("> ")), hosttools.output_of(jalv))
        return hosttools.output_of(jalv)[len(before):]

    def test_the_console_lists_the_factory_presets_by_uri_and_name_and_takes_one_to_load(self):
        # (Unbuffered: jalv writes with stdio, here into a file, and its prompt ends no line.)
        jalv = self.start(["stdbuf", "-o0", "jalv", hosttools.LV2_URI], stdin=subprocess.PIPE, text=True)
        self.assertTrue(wait_until(lambda: "> " in hosttools.output_of(jalv)), hosttools.output_of(jalv))

        listed = dict((name, uri) for uri, name in re.findall(r"(\S+) \(([^)]*)\)\n", self.console_command(jalv, "presets")))
        self.assertEqual(sorted(listed), sorted(preset.name for preset in hosttools.factory_presets()))
        for name, uri in listed.items():
            self.assertTrue(uri.startswith(hosttools.LV2_URI + "#preset-"), uri)
        self.assertEqual(len(set(listed.values())), len(listed))

        # The console of jalv 1.6.6 shows nothing of a load: it says nothing of a preset it cannot
        # find, and answers with 0 for every patch property whatever the plug-in holds (it never
        # passes on what the plug-in sends). The test below reads the knobs through jalv's GTK
        # host; here, the URI is a command the console takes, and the plug-in lives through the
        # restore of its state until jalv quits.
        self.assertNotIn("error", self.console_command(jalv, "preset " + listed[hosttools.preset_unlike_init().name]))
        jalv.stdin.close()  # the console's end, as its user ends it
        self.assertEqual(jalv.wait(hosttools.HANG_GUARD), 0, hosttools.output_of(jalv))

    def test_a_preset_loaded_sets_the_knobs_the_plugin_reports_to_jalv(self):
        preset = hosttools.preset_unlike_init()
        manifest = subprocess.run(["serdi", "-o", "ntriples", os.path.join(hosttools.LV2_BUNDLE, "manifest.ttl")],
                                  capture_output=True, text=True, check=True).stdout
        uri = re.search(r'<([^>]+)> <http://www.w3.org/2000/01/rdf-schema#label> "%s"' % re.escape(preset.name), manifest).group(1)
        # jalv's GTK host loads the preset as its console does (jalv_apply_preset) and, unlike the
        # console, passes on and dumps (-d) what the plug-in sends: a patch:Set for each knob.
        jalv = self.start(["stdbuf", "-oL", "jalv.gtk3", "-d", "--preset", uri, hosttools.LV2_URI])
        pattern = r'patch:property <%s:(\w+)> ;\s*patch:value "([^"]+)"\^\^xsd:float' % re.escape(hosttools.LV2_URI)

        def reported():
            return {id: float(value) for id, value in re.findall(pattern, hosttools.output_of(jalv))}

        wait_until(lambda: len(reported()) == len(hosttools.PARAMETER_IDS) or "Failed to find preset" in hosttools.output_of(jalv))
        hosttools.assert_knobs_hold(self, reported(), preset, hosttools.output_of(jalv))


if __name__ == "__main__":
    unittest.main()
