"""The app through the ends of its JACK server (killed with SIGKILL, as a crash would), under a
virtual X display: it keeps running and says so in its footer, waits without spending the
processor, comes back by itself on the next server of the same name with its ports, connections
and knobs, at that server's period, plays from JACK MIDI at exact frames again, and quits cleanly
while it waits. Servers that come and go, refuse its ports or never return change none of this,
and a server started after the app is played on."""

import glob
import os
import signal
import time
import unittest

import hosttools
from hosttools import wait_until
from standalone_test import App, LOOP, MIDDLE_C_KEY, RELEASE_KNOB, RELEASE_VALUE_BOX

OUTPUTS = ["Quillwave:out_1", "Quillwave:out_2"]
STOPPED = "Quillwave: JACK server stopped"
WAITING_CPU_SHARE = 0.2  # a busy loop would take a whole core


def cpu_seconds(process):
    """The processor time a process has used so far (from /proc)."""
    with open("/proc/%d/stat" % process.pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class JackRestartTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        # Last of all: a server of the same name, started and stopped, takes back the shared
        # memory that the killed ones left in /dev/shm; their semaphores and sockets go by name.
        self.addCleanup(self.reclaim_killed_servers)
        hosttools.start_xvfb(self)
        self.killed = False

    def reclaim_killed_servers(self):
        if self.killed:
            hosttools.stop(hosttools.start_jack(self))
            name = self.jack_server_name
            for path in glob.glob("/dev/shm/jack_sem.*_%s_*" % name) + glob.glob("/dev/shm/jack_%s_*" % name):
                os.remove(path)

    def kill_server(self, server, app, playing=True):
        """SIGKILL; an app that played on it says that it stopped."""
        noticed = app.log().count(STOPPED)
        server.send_signal(signal.SIGKILL)
        server.wait()
        self.killed = True
        if playing:
            self.assertTrue(wait_until(lambda: app.log().count(STOPPED) > noticed), app.log())
        self.assertIsNone(app.process.poll(), "the app quit\n" + app.log())

    def wait_for_ports(self, app):
        """The app's three ports, its outputs connected to the sound card as on a first start."""
        connected = lambda ports: ports and ports.get("Quillwave:out_2") == ["system:playback_2"] and "Quillwave:midi_in" in ports
        ports = wait_until(lambda: (lambda p: p if connected(p) else None)(hosttools.jack_ports(self)))
        if not ports:
            self.fail("%s\n%s\n%s" % (hosttools.jack_ports(self), app.log(), hosttools.thread_stacks(app.process)))
        self.assertEqual(ports["Quillwave:out_1"], ["system:playback_1"])
        return ports

    def assert_waits_quietly(self, app, seconds=3):
        before, start = cpu_seconds(app.process), time.monotonic()
        time.sleep(seconds)
        used, elapsed = cpu_seconds(app.process) - before, time.monotonic() - start
        self.assertLess(used, WAITING_CPU_SHARE * elapsed, "%.2f s of processor time in %.2f s of waiting" % (used, elapsed))
        status = [line for line in app.log().splitlines() if line.startswith("Quillwave: ")]
        self.assertTrue(status[-1].startswith(STOPPED), app.log())

    def start_sequencer(self):
        """jack_midiseq playing a short middle C every LOOP frames, always under the same client
        name; returns its process and output port."""
        name = "sequencer-%d" % os.getpid()
        sequencer = self.start(["jack_midiseq", name, str(LOOP), "0", "60", "2400"])
        self.assertTrue(wait_until(lambda: name + ":out" in (hosttools.jack_ports(self) or {})))
        return sequencer, name + ":out"

    def assert_plays_each_note_at_its_frame(self, app, seconds):
        onsets = hosttools.note_onsets(hosttools.record(self, OUTPUTS, seconds))[1:]  # the first may be cut by the recording's start
        self.assertGreaterEqual(len(onsets), 2, "%s\n%s\n%s" % (onsets, hosttools.jack_ports(self), app.log()))
        self.assertEqual([b - a for a, b in zip(onsets, onsets[1:])], [LOOP] * (len(onsets) - 1))

    def test_comes_back_on_a_new_server_at_its_period_with_connections_knobs_and_no_hanging_note(self):
        server = hosttools.start_jack(self)
        app = App(self)
        self.wait_for_ports(app)
        self.assertIn("Quillwave: JACK: system, 48000 Hz, 512 samples", app.log())

        # The shortest release, so that each note dies away before the next.
        app.type_into_value_box(*RELEASE_VALUE_BOX, "0", changes=RELEASE_KNOB)
        release_knob = app.area(*RELEASE_KNOB)

        # A key of the on-screen keyboard held down when the server dies, let go while it is away;
        # and a sequencer in the MIDI input.
        key = lambda action: app.xdotool("mousemove", "--window", str(app.window.id), *map(str, MIDDLE_C_KEY), action, "1")
        key("mousedown")  # before the recording, which then needs no guess at how soon it sounds
        held = hosttools.record(self, OUTPUTS, 2)
        self.assertGreater(max(map(abs, held[len(held) // 2:])), 0.01, "the held key does not sound")
        sequencer, sequencer_port = self.start_sequencer()
        self.run_tool(["jack_connect", sequencer_port, "Quillwave:midi_in"])
        self.kill_server(server, app)
        key("mouseup")
        # jack_midiseq outlives its server; left running, it would share its old semaphore (its
        # name's) with the next sequencer of that name and take half of its wake-ups.
        hosttools.stop(sequencer)
        self.assert_waits_quietly(app)

        # Longer periods than the first server's: on a busy machine short ones bring overruns,
        # in which the recorder loses whole periods and the notes' spacing with them.
        with self.subTest("a new server of the same name, at another period"):
            server = hosttools.start_jack(self, period=1024)
            self.wait_for_ports(app)
            self.assertTrue(wait_until(lambda: "Quillwave: JACK: system, 48000 Hz, 1024 samples" in app.log()), app.log())
            self.assertEqual(app.area(*RELEASE_KNOB), release_knob)
            self.assertEqual(max(map(abs, hosttools.record(self, OUTPUTS, 1))), 0.0, "a note sounds that nobody plays")

        with self.subTest("its MIDI input is connected again once the sequencer is back, and plays at exact frames"):
            self.start_sequencer()
            self.assertTrue(wait_until(lambda: sequencer_port in (hosttools.jack_ports(self) or {}).get("Quillwave:midi_in", [])),
                            hosttools.jack_ports(self))
            self.assert_plays_each_note_at_its_frame(app, 3)

        with self.subTest("an overrun, then a new buffer size"):
            # Without MIDI meanwhile: JACK drops the events of the periods a client misses.
            self.run_tool(["jack_disconnect", sequencer_port, "Quillwave:midi_in"])
            app.process.send_signal(signal.SIGSTOP)
            overrun = wait_until(lambda: "client = Quillwave was not finished" in hosttools.output_of(server))
            app.process.send_signal(signal.SIGCONT)
            self.assertTrue(overrun, hosttools.output_of(server))
            self.run_tool(["jack_bufsize", "2048"])
            self.assertTrue(wait_until(lambda: "Quillwave: JACK: system, 48000 Hz, 2048 samples" in app.log()), app.log())
            self.run_tool(["jack_connect", sequencer_port, "Quillwave:midi_in"])
            self.assert_plays_each_note_at_its_frame(app, 3)

        # Closing the window while it waits for a server; the knobs are kept for the next run.
        self.kill_server(server, app)
        app.close_window()
        self.assertEqual(app.wait_for_exit(), 0, app.log())
        again = App(self)
        wait_until(lambda: again.area(*RELEASE_KNOB) == release_knob)  # once it has painted
        self.assertEqual(again.area(*RELEASE_KNOB), release_knob)

    def test_a_server_that_comes_and_goes_refuses_its_ports_or_never_returns(self):
        server = hosttools.start_jack(self)
        app = App(self)
        self.wait_for_ports(app)

        for attempt in range(3):
            with self.subTest("killed and started again", attempt=attempt):
                self.kill_server(server, app)
                server = hosttools.start_jack(self)
                self.wait_for_ports(app)

        with self.subTest("a server with too few ports for the app's"):
            self.kill_server(server, app)
            server = hosttools.start_jack(self, server_options=("--port-max", "6"))  # the sound card's four, and two more
            monitor = self.start(["stdbuf", "-oL", "jack_evmon"])
            self.assertTrue(wait_until(lambda: "Client Quillwave unregistered" in hosttools.output_of(monitor)),
                            hosttools.output_of(monitor))  # it tried
            self.assert_waits_quietly(app)

        with self.subTest("no server any more"):
            self.kill_server(server, app, playing=False)
            self.assert_waits_quietly(app)

        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_for_exit(), 0, app.log())

    def test_plays_on_a_server_started_after_it(self):
        hosttools.stop(hosttools.start_jack(self))  # the server's name, and none running
        app = App(self)
        self.assertTrue(wait_until(lambda: "Quillwave: No audio device" in app.log()), app.log())
        hosttools.start_jack(self)
        self.wait_for_ports(app)
        self.assertTrue(wait_until(lambda: "Quillwave: JACK: system, 48000 Hz, 512 samples" in app.log()), app.log())

    def test_quits_cleanly_on_each_signal_while_it_waits(self):
        for quit_signal in (signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=quit_signal.name):
                server = hosttools.start_jack(self)
                app = App(self)
                self.wait_for_ports(app)
                self.kill_server(server, app)
                app.process.send_signal(quit_signal)
                self.assertEqual(app.wait_for_exit(), 0, app.log())


if __name__ == "__main__":
    unittest.main()
