"""What the host tests share: the built artefacts, the parameters and factory presets as their
tables state them, private servers (X, JACK), processes that are always stopped, and reading
what hosts write (WAV files, the plug-in's LV2 state)."""

import collections
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree

import Xlib.error
from Xlib import X, display, protocol

VST3_BUNDLE = os.environ.get("QUILLWAVE_VST3_BUNDLE", "")
LV2_BUNDLE = os.environ.get("QUILLWAVE_LV2_BUNDLE", "")
APP = os.environ.get("QUILLWAVE_APP", "")
CLAP_MODULE = os.environ.get("QUILLWAVE_CLAP_MODULE", "")
VST3_PRESETS = os.environ.get("QUILLWAVE_VST3_PRESETS", "")
LV2_URI = "https://kestrune.com/plugins/quillwave"
REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def source(*parts):
    with open(os.path.join(REPOSITORY, *parts)) as file:
        return file.read()


def palette_colour(name):
    """A colour of the plug-in window, as 0xRRGGBB, read from its palette (editor/Palette.h)."""
    return int(re.search(r"\b%s \{ 0xff([0-9a-f]{6}) \}" % name, source("editor", "Palette.h")).group(1), 16)


# The parameters' IDs and names in parameter order, read from their table (parameters/ParameterTable.h).
PARAMETERS = re.findall(r'\{ "(\w+)", "([^"]+)", &EngineParams::\w+ \}', source("parameters", "ParameterTable.h"))
PARAMETER_IDS = [id for id, _ in PARAMETERS]

FactoryPreset = collections.namedtuple("FactoryPreset", "name category values")  # values: by parameter ID


def factory_presets():
    """The factory presets in their table's order, read from the table (presets/FactoryPresets.h),
    the one statement of them. Fails rather than return fewer rows than the table declares."""
    text = source("presets", "FactoryPresets.h")
    declared = int(re.search(r"std::array<FactoryPreset, (\d+)> factoryPresets", text).group(1))
    rows = re.findall(r'\{ "([^"]+)",\s*"([^"]+)",\s*\{([^}]*)\}', text[text.index("factoryPresets {"):])
    assert len(rows) == declared, "%d rows read of the %d presets in FactoryPresets.h" % (len(rows), declared)
    presets = []
    for name, category, values in rows:
        numbers = [float(value.strip().rstrip("f")) for value in values.split(",")]
        assert len(numbers) == len(PARAMETER_IDS), name
        presets.append(FactoryPreset(name, category, dict(zip(PARAMETER_IDS, numbers))))
    return presets


def presets_by_category():
    """The factory presets in the order the app's menu lists them: by category, in the order of
    the table's list of categories."""
    text = source("presets", "FactoryPresets.h")
    categories = re.findall(r'"(\w+)"', re.search(r"categories \{([^}]*)\}", text).group(1))
    return sorted(factory_presets(), key=lambda preset: categories.index(preset.category))


def preset_unlike_init():
    """The first factory preset whose every knob differs from Init's (the defaults'): one whose
    values a host shows only if the preset really loaded."""
    init, *others = factory_presets()
    return next(preset for preset in others if all(preset.values[id] != init.values[id] for id in PARAMETER_IDS))


def assert_knobs_hold(test, values, preset, context=""):
    """Values by parameter ID that are the preset's, each to five decimal places (hosts print six,
    and the plug-in's state may keep a float one step off the table's)."""
    test.assertEqual(sorted(values), sorted(preset.values), context)
    for id, value in values.items():
        with test.subTest(id):
            test.assertAlmostEqual(value, preset.values[id], places=5)


# The alphabet of JUCE's own base 64 (MemoryBlock::toBase64Encoding), not the usual one.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def state_string_values(state):
    """The parameter values (by ID) in the plug-in's state as JUCE's LV2 client stores it: the
    byte count, a dot and JUCE's base 64 of the state's XML in JUCE's binary form (a magic
    number and a length before the text)."""
    size, text = state.split(".", 1)
    bits = 0
    for position, character in enumerate(text):
        bits |= JUCE_BASE64.index(character) << 6 * position  # the first six bits are the lowest
    data = bits.to_bytes((len(text) * 6 + 7) // 8, "little")[:int(size)]
    magic, length = struct.unpack("<II", data[:8])
    assert magic == 0x21324356, "not JUCE's binary XML"
    root = xml.etree.ElementTree.fromstring(data[8:8 + length].rstrip(b"\0"))
    return {parameter.get("id"): float(parameter.get("value")) for parameter in root.iter("PARAM")}


# The plug-in window's size, and the panel's colours at a few of its points (see tests/editor).
PANEL = (876, 310)
PANEL_PIXELS = {(5, 5): palette_colour("background"), (20, 150): palette_colour("cream"), (580, 90): palette_colour("lighterColumn")}


# How long a wait may last before the test calls it hung. It guards against a hang only: far
# above any normal wait, so that neither a slow machine nor a busy one fails a test by its speed.
HANG_GUARD = 60.0


def wait_until(condition, timeout=HANG_GUARD, interval=0.05):
    """Polls until condition() is true; returns its last value. (A wait, not a timing check.)"""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class HostTestCase(unittest.TestCase):
    """A test with its own folder and a list of processes stopped at its end, whatever happens."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillwave-host-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.env = dict(os.environ, HOME=self.path("home"), XDG_CONFIG_HOME=self.path("home", ".config"))
        self.env.pop("DISPLAY", None)
        os.makedirs(self.env["XDG_CONFIG_HOME"])

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def start(self, command, **kwargs):
        """Starts a process, logged to a file of its own, stopped when the test ends."""
        log = open(self.path(os.path.basename(command[0]) + "-%d.log" % len(os.listdir(self.folder))), "w+")
        self.addCleanup(log.close)
        process = subprocess.Popen(command, env=kwargs.pop("env", self.env), stdout=log, stderr=subprocess.STDOUT, **kwargs)
        process.log = log
        self.addCleanup(stop, process)
        return process

    def run_tool(self, command, timeout=120, **kwargs):
        result = subprocess.run(command, env=kwargs.pop("env", self.env), capture_output=True, text=True, timeout=timeout, **kwargs)
        self.assertEqual(result.returncode, 0, "%s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
        return result.stdout


def written_to(log):
    """All that a child process has written so far to a file it shares with us. Read at fixed
    offsets: the child writes through the same open file, whose position a seek and read would
    move under it, so that its next lines overwrote the start of the log."""
    fd = log.fileno()
    return os.pread(fd, os.fstat(fd).st_size, 0).decode(errors="replace")


def output_of(process):
    return written_to(process.log)


def wake_ups_per_second(process, seconds, excluding=()):
    """How often each thread of a process (by name and id) woke from sleep, a second, over the
    next `seconds`: its voluntary context switches, which a busy machine's preemptions leave
    out. Threads named in `excluding` are not counted."""
    def sample():
        counts = {}
        for tid in os.listdir("/proc/%d/task" % process.pid):
            try:
                with open("/proc/%d/task/%s/status" % (process.pid, tid)) as status:
                    fields = dict(line.split(":", 1) for line in status.read().splitlines() if ":" in line)
            except OSError:
                continue  # a thread that has just ended
            if fields["Name"].strip() not in excluding:
                counts["%s (%s)" % (fields["Name"].strip(), tid)] = int(fields["voluntary_ctxt_switches"])
        return counts

    before, start = sample(), time.monotonic()
    time.sleep(seconds)
    after, elapsed = sample(), time.monotonic() - start
    return {thread: (count - before.get(thread, 0)) / elapsed for thread, count in after.items()}


def thread_stacks(process):
    """What each thread of a process that hangs is doing, from gdb where the machine has it: for
    the message of a failure that no log explains."""
    if shutil.which("gdb") is None or process.poll() is not None:
        return "(no thread stacks: gdb is not installed, or the process has ended)"
    result = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt"],
                            capture_output=True, text=True, timeout=HANG_GUARD)
    return "\n".join(line for line in result.stdout.splitlines() if line.startswith(("Thread ", "#")))


def stop(process, timeout=10):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_sequencer(test, loop_frames, note, length_frames):
    """jack_midiseq playing one note at the start of every loop; returns its output port."""
    sequencer = "sequencer-%d" % os.getpid()
    test.start(["jack_midiseq", sequencer, str(loop_frames), "0", str(note), str(length_frames)])
    test.assertTrue(wait_until(lambda: sequencer + ":out" in (jack_ports(test) or {})))
    return sequencer + ":out"


def start_xvfb(test):
    """A private X server; sets DISPLAY in the test's environment. Never on :0, where any JUCE
    process started without DISPLAY would connect (and die when the server goes). It interns
    the window-manager protocol atoms as a window manager would before any window opens: JUCE
    only looks them up, and without them it cannot be asked to close its window."""
    first = 100 + os.getpid() % 800
    for number in range(first, first + 100):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp", "-noreset"],
                                  pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            started = ready.readline().strip() == str(number)  # nothing when the display is taken
        if started:
            break
        stop(server)
    test.assertTrue(started, "no free X display")
    test.addCleanup(stop, server)
    test.env["DISPLAY"] = ":%d" % number

    x = display.Display(test.env["DISPLAY"])
    for atom in ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"):
        x.intern_atom(atom)
    x.close()


def start_jack(test, period=512, server_options=()):
    """A JACK server of the test's own on the dummy backend (no sound card needed); returns its
    process. Once the test has one, another call starts one of the same name (say, after the
    first was killed)."""
    if not hasattr(test, "jack_server_name"):
        test.jack_server_name = "quillwave-test-%d-%d" % (os.getpid(), int(time.monotonic() * 1000))
    name = test.jack_server_name
    test.env.update(JACK_DEFAULT_SERVER=name, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")
    server = test.start(["jackd", "--no-realtime", *server_options, "-n", name, "-d", "dummy", "-r", "48000", "-p", str(period)])
    test.jack_server = server
    test.assertTrue(wait_until(lambda: jack_ports(test) is not None), "the JACK server did not start\n" + output_of(server))
    return server


def jack_ports(test):
    """The JACK server's ports, with the ports each is connected to; None while it is not up."""
    result = subprocess.run(["jack_lsp", "-c"], env=test.env, capture_output=True, text=True)
    if result.returncode != 0 or "system:" not in result.stdout:
        return None
    ports = {}
    for line in result.stdout.splitlines():
        if line.startswith("   "):
            ports[current].append(line.strip())
        else:
            current = line.strip()
            ports[current] = []
    return ports


class WindowedProcess:
    """A program under test with its top-level window on the test's X server."""

    def __init__(self, test, command, title):
        self.test = test
        self.process = test.start(command)
        self.x = display.Display(test.env["DISPLAY"])
        test.addCleanup(self.x.close)
        self.window = wait_until(lambda: self.find_window(title))
        test.assertIsNotNone(self.window, "no window\n" + self.log())

    def log(self):
        return output_of(self.process)

    def property(self, window, name):
        value = window.get_full_property(self.x.intern_atom(name), X.AnyPropertyType)
        return value and value.value

    def shown_windows(self):
        """The program's shown top-level windows, each with its title. (JUCE and GTK write titles
        as UTF-8 text, which python-xlib's get_wm_name does not read.)"""
        shown = []
        for window in self.x.screen().root.query_tree().children:
            try:
                pid = self.property(window, "_NET_WM_PID")
                if pid and pid[0] == self.process.pid and window.get_attributes().map_state == X.IsViewable:
                    shown.append((window, self.property(window, "WM_NAME")))
            except Xlib.error.BadWindow:  # gone while we looked
                pass
        return shown

    def find_window(self, title):
        """The program's shown top-level window of this title."""
        return next((window for window, name in self.shown_windows() if name == title.encode()), None)

    def pixels(self, window=None):
        window = window or self.window
        geometry = window.get_geometry()
        image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff)
        return geometry.width, geometry.height, image.data

    def pixel(self, x, y, window=None):
        width, _, data = self.pixels(window)
        blue, green, red = data[(y * width + x) * 4:(y * width + x) * 4 + 3]
        return red << 16 | green << 8 | blue

    def assert_shows_panel(self, window=None):
        """The panel at the top left of the window (once it has painted, all of it)."""
        wait_until(lambda: all(self.pixel(x, y, window) == colour for (x, y), colour in PANEL_PIXELS.items()))
        for (x, y), colour in PANEL_PIXELS.items():
            self.test.assertEqual(self.pixel(x, y, window), colour, "pixel %d, %d" % (x, y))

    def area(self, x, y, width, height):
        full_width, _, data = self.pixels()
        return [data[(row * full_width + x) * 4:(row * full_width + x + width) * 4] for row in range(y, y + height)]

    def close_window(self):
        """What a window manager sends when the user closes the window."""
        message = protocol.event.ClientMessage(window=self.window, client_type=self.x.intern_atom("WM_PROTOCOLS"),
                                               data=(32, [self.x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.window.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()

    def wait_for_exit(self):
        try:
            return self.process.wait(HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.test.fail("%s did not quit\n%s" % (self.process.args[0], self.log()))


def overruns(test):
    """How many times the test's JACK server has said so far that a client missed its cycle."""
    return output_of(test.jack_server).lower().count("was not finished")


def assert_notes_every(test, take, loop, context=lambda: "", takes=3):
    """Notes that sound every `loop` frames, each at its exact frame, in what take() records.
    Where the JACK server says that a client (the app or the recorder) missed a cycle meanwhile,
    as on a swamped machine, the take lost or moved some notes: then one exact spacing is proof
    enough (`loop` is no multiple of any period, so notes placed at a cycle's start never keep
    it), and a take without one is taken again."""
    for _ in range(takes):
        missed = overruns(test)
        onsets = take()
        intervals = [b - a for a, b in zip(onsets, onsets[1:])]
        if overruns(test) == missed:
            test.assertGreaterEqual(len(onsets), 2, "%s\n%s" % (onsets, context()))
            test.assertEqual(intervals, [loop] * len(intervals), context())
            return
        if loop in intervals:
            return
    test.fail("in %d takes with missed cycles, no two notes %d frames apart\n%s" % (takes, loop, context()))


def record(test, ports, seconds, while_recording=lambda: None):
    """Records the JACK ports with jack_rec, doing something meanwhile; returns the first one."""
    wav = test.path("take-%d.wav" % len(os.listdir(test.folder)))
    recorder = test.start(["jack_rec", "-f", wav, "-d", str(seconds), "-b", "32", *ports])
    last_input = "jackrec:input%d" % len(ports)
    # On a busy machine a short take can be over before a look at the ports sees it connected.
    connected = lambda: ports[-1] in (jack_ports(test) or {}).get(last_input, [])
    test.assertTrue(wait_until(lambda: recorder.poll() is not None or connected()), output_of(recorder))
    while_recording()
    test.assertEqual(recorder.wait(seconds + HANG_GUARD), 0, output_of(recorder))
    rate, channels = read_wav(wav)
    test.assertEqual(rate, 48000)
    return channels[0]


def read_wav(path):
    """(sample rate, channels as lists of floats) of a PCM or floating-point WAV file."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    position, encoding = 12, None
    while position < len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:  # extensible: the real tag starts the sub-format
                tag = struct.unpack("<H", body[24:26])[0]
            encoding = (tag, channels, rate, bits)
        elif chunk == b"data":
            tag, channels, rate, bits = encoding
            count = size // (bits // 8)
            if tag == 3:
                values = struct.unpack("<%df" % count, body[:count * 4])
            else:
                code, scale = {16: ("h", 2 ** 15), 24: (None, 2 ** 23), 32: ("i", 2 ** 31)}[bits]
                if code is None:
                    values = [int.from_bytes(body[i:i + 3], "little", signed=True) / scale for i in range(0, count * 3, 3)]
                else:
                    values = [v / scale for v in struct.unpack("<%d%s" % (count, code), body[:count * (bits // 8)])]
            return rate, [list(values[c::channels]) for c in range(channels)]
        position += 8 + size + (size & 1)
    raise ValueError("no audio in " + path)


def note_onsets(samples, quiet=1000):
    """Where sound starts after at least `quiet` samples of exact silence (the synth is exactly
    silent once its notes have died away)."""
    onsets, run = [], quiet
    for index, value in enumerate(samples):
        if value == 0:
            run += 1
        else:
            if run >= quiet:
                onsets.append(index)
            run = 0
    return onsets
