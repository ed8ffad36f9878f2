"""The Windows app from the zip, under Wine on the tests' X display: it opens its window with the
panel even with no sound card, says so, and exits 0 when its window is closed.

    QUILLWAVE_WINDOWS_APP=.../Quillwave.exe python3 -m unittest app_test
"""
import os
import subprocess
import tempfile
import unittest

from Xlib import X, display, protocol

import hosttools
from hosttools import wait_until

APP = os.environ.get("QUILLWAVE_WINDOWS_APP", "")
WINDOW = (hosttools.PANEL[0], hosttools.PANEL[1] + 96 + 36)  # the panel, the on-screen keyboard and the footer


class WindowsAppTest(unittest.TestCase):
    def setUp(self):
        self.x = display.Display()
        self.addCleanup(self.x.close)

    def window(self):
        for window in self.x.screen().root.query_tree().children:
            try:
                if window.get_wm_name() == "Quillwave" and window.get_attributes().map_state == X.IsViewable:
                    return window
            except Exception:  # gone while we looked
                pass
        return None

    def pixel(self, window, x, y):
        blue, green, red = window.get_image(x, y, 1, 1, X.ZPixmap, 0xffffffff).data[:3]
        return red << 16 | green << 8 | blue

    def test_opens_the_panel_says_there_is_no_sound_card_and_quits_on_close(self):
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        app = subprocess.Popen(["wine", APP], stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(hosttools.stop, app)

        window = wait_until(self.window, timeout=120)
        self.assertIsNotNone(window, "no window")
        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), WINDOW)
        wait_until(lambda: self.pixel(window, 5, 5) == hosttools.PANEL_PIXELS[5, 5])  # once it has painted
        for (x, y), colour in hosttools.PANEL_PIXELS.items():
            self.assertEqual(self.pixel(window, x, y), colour, "pixel %d, %d" % (x, y))

        def said():
            return hosttools.written_to(log)
        self.assertTrue(wait_until(lambda: "Quillwave: No audio device" in said()), said())

        # What a window manager sends when the user closes the window.
        message = protocol.event.ClientMessage(window=window, client_type=self.x.intern_atom("WM_PROTOCOLS"),
                                               data=(32, [self.x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()
        self.assertEqual(app.wait(60), 0, said())


if __name__ == "__main__":
    unittest.main()
