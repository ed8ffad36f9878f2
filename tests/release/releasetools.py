"""What the tests of the downloads share: where dist/ is, the version they should carry, a small
real MIDI file, the reference render of it by the build tree's quillwave-render, and the
picture of the panel that the editor is held to."""

import glob
import os
import re
import struct
import subprocess
import zlib

import hosttools

DIST = os.environ.get("QUILLWAVE_DIST", "")
VERSION = os.environ.get("QUILLWAVE_VERSION", "")
RENDER_TOOL = os.environ.get("QUILLWAVE_RENDER_TOOL", "")

# The panel at its defaults, as the editor tests draw it (text included).
PANEL_PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "panel.png")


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


# How far another machine's render may lie from this one's: their maths libraries may round a
# last bit differently.
ACROSS_MACHINES = 1e-6


def assert_sounds_alike(test, ours, theirs, tolerance=ACROSS_MACHINES):
    """Two renders, as (rate, channels), at one rate and length and within the tolerance of each
    other: returns the largest difference."""
    test.assertEqual(ours[0], theirs[0])
    test.assertEqual([len(channel) for channel in ours[1]], [len(channel) for channel in theirs[1]])
    largest = max(abs(a - b) for mine, other in zip(ours[1], theirs[1]) for a, b in zip(mine, other))
    test.assertLessEqual(largest, tolerance)
    return largest


def read_png(path):
    """An 8-bit RGB or RGBA PNG as (width, height, rows of (red, green, blue) pixels)."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    position, compressed = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "%s: %d-bit colour type %d" % (path, depth, colour)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(compressed), width * channels
    rows, above = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up_left = above[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + above[i]) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + above[i]) // 2) & 255
            elif kind == 4:
                guess = left + above[i] - up_left
                nearest = min((abs(guess - left), 0, left), (abs(guess - above[i]), 1, above[i]), (abs(guess - up_left), 2, up_left))
                line[i] = (line[i] + nearest[2]) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        above = line
    return width, height, rows


def picture_difference(path, expected=PANEL_PICTURE):
    """None when two pictures have the same size and pixels; else what differs."""
    (width, height, rows), (expected_width, expected_height, expected_rows) = read_png(path), read_png(expected)
    if (width, height) != (expected_width, expected_height):
        return "%dx%d, not %dx%d" % (width, height, expected_width, expected_height)
    differing = [(x, y) for y in range(height) for x in range(width) if rows[y][x] != expected_rows[y][x]]
    if not differing:
        return None
    xs, ys = [x for x, _ in differing], [y for _, y in differing]
    return "%d pixels differ, within x %d..%d, y %d..%d" % (len(differing), min(xs), max(xs), min(ys), max(ys))
