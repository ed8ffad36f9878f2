#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/state and fuzz/corpus/midi)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
header = '<?xml version="1.0" encoding="UTF-8"?> '


def frame(xml, length=None):
    data = xml.encode()
    return struct.pack('<4sI', b'VC2!', len(data) if length is None else length & 0xFFFFFFFF) + data + b'\0'


def state(children, root='ZuvavidizoState'):
    return header + '<%s>%s</%s>' % (root, children, root)


def params(values):
    return ''.join('<PARAM id="p%d" value="%s"/>' % (i, v) for i, v in enumerate(values))


fresh = state(params(['0.5', '0.5', '0.5', '0.7000000476837158', '0.4800000190734863', '0.25']))
laughs = ('<?xml version="1.0"?><!DOCTYPE ZuvavidizoState [<!ENTITY a "aaaaaaaa">'
          '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]>'
          '<ZuvavidizoState><PARAM id="p0" value="&c;"/></ZuvavidizoState>')

state_seeds = {
    'fresh': frame(fresh),
    'lower-case-root': frame(state(params(['0.3']), 'zuvavidizostate')),
    'only-tone': frame(state('<PARAM id="p0" value="0.75"/>')),
    'unknown-child': frame(state(params(['0.1', '0.2']) + '<EXTRA id="zz" colour="teal"/>')),
    'odd-values': frame(state(params(['nan', '2.5', '-1', '1e39', 'loud', '0.4567']))),
    'no-values': frame(state(''.join('<PARAM id="p%d"/>' % i for i in range(6)))),
    'duplicate-ids': frame(state('<PARAM id="p0" value="0.1"/><ANY id="p0" value="0.2"/><PARAM id="P1" value="0.3"/>')),
    'base64-value': frame(state('<PARAM id="p0" base64:value="AAAA"/>')),
    'comments-and-cdata': frame(state('<!-- <PARAM id="p0" value="0.9"/> --><![CDATA[ <a> ]]>' + params(['0.2']))),
    'deep-nesting': frame(state('<a>' * 300 + '</a>' * 300)),
    'huge-attribute': frame(state('<EXTRA id="x" blob="%s"/>' % ('z' * 8000))),
    'entities': frame(laughs),
    'truncated': frame(fresh)[:150],
    'length-too-long': frame(fresh, 100000),
    'length-zero': frame(fresh, 0),
    'length-negative': frame(fresh, -5),
    'wrong-magic': b'VC3!' + frame(fresh)[4:],
    'not-xml': frame('this is not xml'),
    'other-root': frame(state(params(['0.9']), 'OtherState')),
    'empty': b'',
}


def midi_input(rate, block, blocks):
    """rate and block as the fuzzer reads them; blocks: list of (six parameter bytes, events)."""
    out = struct.pack('>HHB', rate, block, len(blocks) - 1)
    for parameters, events in blocks:
        out += bytes(parameters) + bytes([len(events)])
        for position, message in events:
            out += struct.pack('>HB', position + 64, len(message) - 1) + bytes(message)
    return out


def notes(first, count, channel=0, velocity=100, spacing=7):
    return [(i * spacing, [0x90 | channel, first + i, velocity]) for i in range(count)]


middle = [128] * 6
midi_seeds = {
    'chord-48k': midi_input(int((48000 - 8000) / (384000 - 8000) * 65535), 512, [(middle, notes(60, 4)), (middle, [])]),
    'note-storm-and-steal': midi_input(20000, 256, [(middle, notes(36, 20, spacing=3)), (middle, notes(70, 12, channel=3))]),
    'pedal-and-channel-mode': midi_input(8000, 128, [(middle, [(0, [0xB0, 64, 127])] + notes(50, 6)
                                                      + [(60, [0xB0, 123, 0]), (80, [0xB0, 121, 0]), (90, [0xB0, 120, 0])])]),
    'everything-else': midi_input(30000, 64, [(middle, [(1, [0xE0, 0, 0x60]), (2, [0xD0, 40]), (3, [0xC0, 5]), (4, [0xF0, 0x7E, 0x7F, 0xF7]),
                                                        (5, [0xA0, 60, 100]), (6, [0x3C, 0x64, 0x00])])]),
    'extremes': midi_input(65535, 2048, [([0, 255, 0, 255, 255, 0], notes(120, 8, velocity=127)), ([255] * 6, notes(0, 8, velocity=1))]),
    'lowest-rate-one-sample': midi_input(0, 1, [(middle, notes(127, 3, spacing=0))] * 8),
    'empty-block': midi_input(1000, 0, [(middle, notes(60, 2))]),
}

for folder, seeds in (('state', state_seeds), ('midi', midi_seeds)):
    path = os.path.join(here, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)
