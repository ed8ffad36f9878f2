"""The LV2 bundle in an LV2 host that is not built on JUCE: jalv (GTK), on a JACK server with its
dummy backend under Xvfb. Its window embeds the plug-in's editor, and MIDI from JACK plays."""

import os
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


if __name__ == "__main__":
    unittest.main()
