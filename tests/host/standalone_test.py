"""The app as its users meet it: under a virtual X display (Xvfb), on a JACK server with its dummy
backend (these machines have no sound card), played from JACK MIDI, the mouse and the computer
keyboard (xdotool), heard through JACK's recorder, closed like any window and stopped by a
signal; once with no audio server at all; and started from a terminal with no display."""

import os
import re
import signal
import subprocess
import time
import unittest
import xml.etree.ElementTree as ElementTree

import hosttools
from hosttools import wait_until

PANEL_WIDTH, PANEL_HEIGHT = hosttools.PANEL
KEYBOARD_HEIGHT, FOOTER_HEIGHT = 96, 36
WINDOW = (PANEL_WIDTH, PANEL_HEIGHT + KEYBOARD_HEIGHT + FOOTER_HEIGHT)

RELEASE_VALUE_BOX = (438 + 68, 230)  # the fourth knob's text box
RELEASE_KNOB = (486, 153, 40, 40)    # x, y, width, height: the middle of its knob (focus rings go round it)
MIDDLE_C_KEY = (14 * PANEL_WIDTH // 36 + 12, PANEL_HEIGHT + 80)  # the 15th of 36 white keys (C2 to C7), below the black keys
SETTINGS_BUTTON = (PANEL_WIDTH - 8 - 90, PANEL_HEIGHT + KEYBOARD_HEIGHT + FOOTER_HEIGHT // 2)

# Wake-ups a second of all the app's threads but JACK's process thread, left alone with its
# window open: a thread that polls every millisecond wakes about a thousand times.
IDLE_WAKE_UPS = 30

# jack_midiseq's loop: a short middle C at its start, repeated every LOOP frames. Not a multiple
# of the JACK period (512), so notes placed only at cycle starts would not keep this spacing.
LOOP = 24037


# JUCE's own base-64 alphabet, in which the app's settings keep the plug-in's state block.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def saved_knobs(settings_file):
    """The knob values (by parameter ID) in the state block the app keeps in its settings."""
    entry = ElementTree.parse(settings_file).getroot().find("VALUE[@name='pluginState']")
    size, _, text = entry.get("val").partition(".")
    bits = sum(JUCE_BASE64.index(c) << (6 * i) for i, c in enumerate(text))
    block = (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
    length = int.from_bytes(block[4:8], "little")
    state = ElementTree.fromstring(block[8:8 + length])
    return {param.get("id"): float(param.get("value")) for param in state.iter("PARAM")}


class App(hosttools.WindowedProcess):
    """The app running under a test, with its window."""

    def __init__(self, test):
        super().__init__(test, [hosttools.APP], "Quillwave")

    def xdotool(self, *actions):
        subprocess.run(["xdotool", *actions], env=self.test.env, check=True)

    def click(self, x, y, hold=0.2):
        self.xdotool("mousemove", "--window", str(self.window.id), str(x), str(y), "mousedown", "1", "sleep", str(hold), "mouseup", "1")

    def type_into_value_box(self, x, y, text, changes):
        """A click opens the box for typing once the app has seen it: typing is tried again
        until `changes` (a pixel area) shows the new value."""
        before = self.area(*changes)
        for attempt in range(3):
            self.click(x, y, hold=0.05)
            self.xdotool("sleep", "0.3", "key", "ctrl+a", "type", text)
            self.xdotool("key", "Return")
            if wait_until(lambda: self.area(*changes) != before, timeout=20):
                return
        self.test.fail("typing into the box at %d, %d changed nothing" % (x, y))


class StandaloneAppTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        hosttools.start_xvfb(self)
        self.settings_file = self.path("home", ".config", "Quillwave.settings")

    def assert_shows_the_panel(self, app):
        width, height, _ = app.pixels()
        self.assertEqual((width, height), WINDOW)
        app.assert_shows_panel()

    def record(self, seconds, while_recording=lambda: None):
        return hosttools.record(self, ["Quillwave:out_1", "Quillwave:out_2"], seconds, while_recording)

    def test_on_jack_it_plays_from_every_input_quits_on_close_and_signal_and_keeps_its_knobs(self):
        hosttools.start_jack(self)
        app = App(self)

        # Its JACK client: two outputs, connected to the sound card, and a MIDI input.
        ports = wait_until(lambda: (lambda p: p if p and "Quillwave:midi_in" in p else None)(hosttools.jack_ports(self)))
        self.assertIsNotNone(ports, app.log())
        self.assertEqual(ports["Quillwave:out_1"], ["system:playback_1"])
        self.assertEqual(ports["Quillwave:out_2"], ["system:playback_2"])
        self.assertIn("Quillwave: JACK: system, 48000 Hz, 512 samples", app.log())
        self.assert_shows_the_panel(app)

        # The shortest release, so that each note dies away before the next.
        app.type_into_value_box(*RELEASE_VALUE_BOX, "0", changes=RELEASE_KNOB)
        release_knob = app.area(*RELEASE_KNOB)

        self.assertEqual(max(map(abs, self.record(1))), 0.0, "sound with nothing played")

        with self.subTest("JACK MIDI, each note at its frame"):
            sequencer = "sequencer-%d" % os.getpid()
            self.start(["jack_midiseq", sequencer, str(LOOP), "0", "60", "2400"])
            self.assertTrue(wait_until(lambda: sequencer + ":out" in (hosttools.jack_ports(self) or {})))
            self.run_tool(["jack_connect", sequencer + ":out", "Quillwave:midi_in"])
            try:
                # The first note may be cut by the recording's start.
                hosttools.assert_notes_every(self, lambda: hosttools.note_onsets(self.record(3))[1:], LOOP, app.log)
            finally:
                self.run_tool(["jack_disconnect", sequencer + ":out", "Quillwave:midi_in"])

        with self.subTest("a note held when its MIDI connection goes away is let go"):
            # A note that stops for one frame a second: whenever the cable is pulled, it is held.
            holder = "holder-%d" % os.getpid()
            holding = self.start(["jack_midiseq", holder, "48000", "0", "62", "47999"])
            self.assertTrue(wait_until(lambda: holder + ":out" in (hosttools.jack_ports(self) or {})))
            self.run_tool(["jack_connect", holder + ":out", "Quillwave:midi_in"])
            self.assertTrue(wait_until(lambda: max(map(abs, self.record(1))) > 0.01), "the held note does not sound")
            self.run_tool(["jack_disconnect", holder + ":out", "Quillwave:midi_in"])
            # Silent once the app has heard of it, however late: a hanging note never falls silent.
            self.assertTrue(wait_until(lambda: max(map(abs, self.record(1)[24000:])) == 0.0), "the note hangs")
            hosttools.stop(holding)

        for name, play in [("a click on the on-screen keyboard", lambda: app.click(*MIDDLE_C_KEY)),
                           ("a key of the computer keyboard", lambda: app.xdotool("mousemove", "--window", str(app.window.id), "400", "60",
                                                                                  "keydown", "a", "sleep", "0.2", "keyup", "a"))]:
            with self.subTest(name):
                # Long enough for the note to land well inside it on a slow or busy machine (on two
                # cores shared with another test, a four-second take once held only the note's
                # first milliseconds).
                samples = self.record(6, lambda: (time.sleep(0.5), play()))
                self.assertEqual(max(map(abs, samples[:12000])), 0.0, "sound before it was played")
                onsets = hosttools.note_onsets(samples)
                self.assertGreater(max(map(abs, samples)), 0.01, "sound from frame %s of %d\n%s" % (onsets, len(samples), app.log()))

        app.close_window()
        self.assertEqual(app.wait_for_exit(), 0, app.log())

        # A second run shows the knob as the first left it, and quits on SIGTERM as on closing.
        again = App(self)
        self.assert_shows_the_panel(again)
        self.assertEqual(again.area(*RELEASE_KNOB), release_knob)
        again.process.send_signal(signal.SIGTERM)
        self.assertEqual(again.wait_for_exit(), 0, again.log())
        self.assertTrue(os.path.exists(self.settings_file))

    def test_the_knobs_answer_the_keyboard_as_soon_as_the_window_has_the_focus(self):
        hosttools.start_jack(self)
        app = App(self)
        self.assertIsNotNone(wait_until(lambda: "Quillwave:out_2" in (hosttools.jack_ports(self) or {})), app.log())
        self.assert_shows_the_panel(app)

        # Focused as a window manager focuses a window: no click, the pointer outside. End turns
        # the first knob (Tone) full up, Tab goes to Detune, Home turns it down; none plays a note.
        app.xdotool("mousemove", "0", "0", "windowfocus", "--sync", str(app.window.id))
        samples = self.record(1, lambda: app.xdotool("key", "--delay", "100", "End", "Tab", "Home"))
        self.assertEqual(max(map(abs, samples)), 0.0, "a key for the knobs played a note")

        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_for_exit(), 0, app.log())
        knobs = saved_knobs(self.settings_file)
        self.assertEqual((knobs["p0"], knobs["p1"]), (1.0, 0.0), knobs)

    def test_a_preset_chosen_from_the_keyboard_sets_the_knobs_and_one_saved_is_a_preset_a_vst3_host_loads(self):
        hosttools.start_jack(self)
        folder = self.path("home", ".vst3", "presets", "Kestrune", "Quillwave")
        os.makedirs(folder)
        with open(os.path.join(folder, "Broken.vstpreset"), "wb") as broken:
            broken.write(b"VST3" + bytes(60))  # a header and nothing behind it
        app = App(self)
        self.assertIsNotNone(wait_until(lambda: "Quillwave:out_2" in (hosttools.jack_ports(self) or {})), app.log())
        self.assert_shows_the_panel(app)
        panel = app.area(0, 0, PANEL_WIDTH, PANEL_HEIGHT)

        # Ctrl+P opens the menu with no preset chosen yet; Down goes to its first preset, on to Sub
        # Bass, and Return chooses it. The damaged file is listed but cannot be chosen.
        presets = hosttools.presets_by_category()
        chosen = [preset for preset in presets if preset.name == "Sub Bass"][0]
        app.xdotool("mousemove", "0", "0", "windowfocus", "--sync", str(app.window.id))
        windows = len(app.shown_windows())
        app.xdotool("key", "ctrl+p")
        self.assertTrue(wait_until(lambda: len(app.shown_windows()) > windows), "the preset menu did not open")
        app.xdotool("key", "--delay", "150", *["Down"] * (presets.index(chosen) + 1), "Return")
        self.assertTrue(wait_until(lambda: app.area(0, 0, PANEL_WIDTH, PANEL_HEIGHT) != panel), "the knobs did not move")

        # Ctrl+S asks for the name, and the preset is saved under it in the user's folder.
        app.xdotool("key", "ctrl+s")
        self.assertTrue(wait_until(lambda: app.find_window("Save Preset")), "no window asks for the name")
        app.xdotool("type", "My Bass")
        app.xdotool("key", "Return")
        saved = os.path.join(folder, "My Bass.vstpreset")
        self.assertTrue(wait_until(lambda: os.path.exists(saved)), app.log())

        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_for_exit(), 0, app.log())
        knobs = saved_knobs(self.settings_file)
        hosttools.assert_knobs_hold(self, knobs, chosen)
        last = ElementTree.parse(self.settings_file).getroot().find("VALUE[@name='lastPreset']")
        self.assertEqual(last.get("val"), "user:My Bass")
        self.assertEqual(app.log().count("Broken.vstpreset cannot be loaded"), 1, app.log())

        # The VST3 module, loaded by a host of JUCE's, loads the saved file and sounds as the
        # factory preset it was saved from.
        render = os.path.join(os.environ["QUILLWAVE_BUILD_DIR"], "tools", "quillwave-render")
        self.run_tool([render, "--preset", saved, "-o", self.path("saved.wav")])
        self.run_tool([render, "--preset", "Sub Bass", "-o", self.path("factory.wav")])
        self.assertEqual(hosttools.read_wav(self.path("saved.wav")), hosttools.read_wav(self.path("factory.wav")))

    def test_left_alone_with_its_window_open_it_sleeps_and_draws_a_key_as_it_is_played(self):
        hosttools.start_jack(self)
        app = App(self)
        self.assertTrue(wait_until(lambda: "Quillwave:out_2" in (hosttools.jack_ports(self) or {})), app.log())
        self.assert_shows_the_panel(app)

        # Once the window's last repaint has let go of its image (3 s), nothing but JACK's
        # process thread has work: the footer, the knobs and the keyboard change only when told.
        time.sleep(4)
        rates = hosttools.wake_ups_per_second(app.process, 5, excluding=("JACK process",))
        self.assertLessEqual(sum(rates.values()), IDLE_WAKE_UPS, rates)

        # The pointer over a key lights it; held down, the key is drawn down; let go, lit again.
        key = (MIDDLE_C_KEY[0] - 4, MIDDLE_C_KEY[1] - 4, 8, 8)
        unlit = app.area(*key)
        app.xdotool("mousemove", "--window", str(app.window.id), *map(str, MIDDLE_C_KEY))
        self.assertTrue(wait_until(lambda: app.area(*key) != unlit), "the key under the pointer is not lit")
        time.sleep(0.5)  # a slow machine's last repaint of the lit key
        hovered = app.area(*key)
        app.xdotool("mousedown", "1")
        self.assertTrue(wait_until(lambda: app.area(*key) != hovered), "the key is not drawn down")
        app.xdotool("mouseup", "1")
        self.assertTrue(wait_until(lambda: app.area(*key) == hovered), "the key is not drawn up again")

    def test_with_no_audio_server_it_opens_says_so_and_quits_cleanly(self):
        self.env["JACK_NO_START_SERVER"] = "1"
        app = App(self)
        self.assert_shows_the_panel(app)
        self.assertIn("Quillwave: No audio device", app.log())

        app.click(*SETTINGS_BUTTON, hold=0.05)
        self.assertIsNotNone(wait_until(lambda: app.find_window("Audio/MIDI Settings")), app.log())

        app.close_window()
        self.assertEqual(app.wait_for_exit(), 0, app.log())


class CommandLineTest(hosttools.HostTestCase):
    """Started from a terminal: the options answer without a display, and no display is one line
    and exit 1, with the settings of the last good run untouched. (The test's environment has
    no DISPLAY, and a display number no server has.)"""

    NO_SERVER = ":%d" % next(n for n in range(4000, 5000) if not os.path.exists("/tmp/.X11-unix/X%d" % n))

    def run_app(self, *arguments, display=None):
        env = dict(self.env)
        if display:
            env["DISPLAY"] = display
        return subprocess.run([hosttools.APP, *arguments], env=env, capture_output=True, text=True, timeout=60)

    def test_options_answer_without_a_display(self):
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "Quillwave.settings")
        for arguments, code, stream, first_line in [
            (["--help"], 0, "stdout", r"Usage: \S+ \[--help \| --version\]$"),
            (["-h"], 0, "stdout", r"Usage: "),
            (["--version"], 0, "stdout", r"Quillwave \d+\.\d+\.\d+$"),
            (["--frobnicate"], 2, "stderr", r"\S+: unknown option '--frobnicate'; see '\S+ --help'$"),
            (["--version", "song.mid"], 2, "stderr", r"\S+: unexpected argument 'song.mid'"),
        ]:
            for display in (None, self.NO_SERVER):
                with self.subTest(arguments=arguments, display=display):
                    result = self.run_app(*arguments, display=display)
                    self.assertEqual(result.returncode, code, result.stderr)
                    self.assertRegex(getattr(result, stream).splitlines()[0], first_line)
                    if code == 2:
                        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn(settings, self.run_app("--help").stdout)
        self.assertFalse(os.path.exists(settings), "an option wrote the settings")

    def test_without_a_display_it_says_so_and_leaves_its_settings_alone(self):
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "Quillwave.settings")
        with open(settings, "wb") as file:
            file.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="pluginState" val="x"/></PROPERTIES>\n')
        with open(settings, "rb") as file:
            before = file.read()

        for display, says in [(None, "DISPLAY is not set"), (self.NO_SERVER, "cannot open DISPLAY=" + self.NO_SERVER)]:
            with self.subTest(display=display):
                result = self.run_app(display=display)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertRegex(result.stderr, r"^\S+: needs a graphical display, and " + re.escape(says))
                with open(settings, "rb") as file:
                    self.assertEqual(file.read(), before)


if __name__ == "__main__":
    unittest.main()
