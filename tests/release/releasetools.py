"""What the tests of the downloads share: where dist/ is, the version they should carry, a small
real MIDI file, and the reference render of it by the build tree's quillwave-render."""

import glob
import os
import re
import struct
import subprocess

import hosttools

DIST = os.environ.get("QUILLWAVE_DIST", "")
VERSION = os.environ.get("QUILLWAVE_VERSION", "")
RENDER_TOOL = os.environ.get("QUILLWAVE_RENDER_TOOL", "")


def download(pattern):
    """The one file in dist/ whose name matches the pattern, with {version} standing for the
    project's version (plus "-dirty" for a build of uncommitted changes)."""
    regex = re.compile(pattern.format(version=re.escape(VERSION) + "(?:-dirty)?") + "$")
    found = [name for name in sorted(os.listdir(DIST)) if regex.match(name)] if os.path.isdir(DIST) else []
    assert len(found) == 1, "no single %s in %s: %s" % (pattern, DIST, found)
    return os.path.join(DIST, found[0])


def write_song(path):
    """A Standard MIDI File (format 1, 480 ticks per beat at 100 beats per minute): a chord held
    with the pedal, a melody over it with several velocities, then the pedal up."""
    def delta(ticks):
        out = [ticks & 0x7F]
        ticks >>= 7
        while ticks:
            out.insert(0, 0x80 | (ticks & 0x7F))
            ticks >>= 7
        return bytes(out)

    events = [(0, b"\xb0\x40\x7f")]
    for note in (48, 55, 64):
        events += [(0, bytes([0x90, note, 90])), (960, bytes([0x80, note, 0]))]
    for index, note in enumerate((72, 74, 76, 79, 76, 74)):
        events += [(240 * index, bytes([0x90, note, 40 + 15 * index])), (240 * index + 200, bytes([0x80, note, 0]))]
    events.append((1920, b"\xb0\x40\x00"))
    events.sort(key=lambda event: event[0])

    track, now = b"", 0
    for tick, message in events:
        track += delta(tick - now) + message
        now = tick
    track += b"\x00\xff\x2f\x00"
    tempo = b"\x00\xff\x51\x03" + (600000).to_bytes(3, "big") + b"\x00\xff\x2f\x00"
    with open(path, "wb") as file:
        file.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480))
        for chunk in (tempo, track):
            file.write(b"MTrk" + struct.pack(">I", len(chunk)) + chunk)


def reference_render(test, song):
    """The song rendered by the build tree's quillwave-render and plug-in: (rate, channels)."""
    wav = test.path("reference.wav")
    test.run_tool([RENDER_TOOL, song, "-o", wav])
    return hosttools.read_wav(wav)
