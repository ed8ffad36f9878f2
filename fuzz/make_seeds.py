#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>)."""
import os
import struct
import zlib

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

def varlen(value):
    out = [value & 0x7F]
    while value > 0x7F:
        value >>= 7
        out.insert(0, 0x80 | (value & 0x7F))
    return bytes(out)


def track(events, end=True):
    """events: (delta ticks, raw bytes after the delta); an end-of-track meta event follows."""
    body = b''.join(varlen(delta) + bytes(message) for delta, message in events)
    if end:
        body += b'\0\xFF\x2F\0'
    return b'MTrk' + struct.pack('>I', len(body)) + body


def smf(tracks, division=480, file_format=None):
    if file_format is None:
        file_format = 0 if len(tracks) == 1 else 1
    return b'MThd' + struct.pack('>IHHH', 6, file_format, len(tracks), division & 0xFFFF) + b''.join(tracks)


def tempo(us_per_quarter):
    return [0xFF, 0x51, 0x03] + list(struct.pack('>I', us_per_quarter)[1:])


def render_settings(rate=48000, block=512, tail=2):
    """The fuzz target's first five bytes: the render tool's rate, block size and tail."""
    return struct.pack('>HHB', round((rate - 8000) / (384000 - 8000) * 65535), block - 1, tail)


def chord_track(pitches, length=480, channel=0):
    ons = [(0, [0x90 | channel, p, 90]) for p in pitches]
    offs = [(length if i == 0 else 0, [0x80 | channel, p, 0]) for i, p in enumerate(pitches)]
    return ons + offs


melody = [(0, [0x90, 60, 100]), (240, [0x80, 60, 0]), (0, [0x90, 64, 90]), (240, [0x80, 64, 0])]
conductor = track([(0, tempo(500000)), (960, tempo(250000)), (960, tempo(1000000))])
midifile_seeds = {
    'format-0-melody': render_settings() + smf([track(melody)]),
    'format-1-tempo-changes': render_settings(44100, 256) + smf([conductor, track(melody * 4), track(chord_track([48, 55, 62]))]),
    'running-status-and-pedal': render_settings(96000, 64) + smf([track([(0, [0xB0, 64, 127]), (0, [0x90, 60, 80]), (10, [62, 80]), (10, [64, 80]),
                                                                          (100, [0x80, 60, 0]), (0, [62, 0]), (5, [0xB0, 64, 0])])]),
    'controllers-bend-pressure': render_settings(8000, 1) + smf([track([(0, [0x90, 70, 100]), (3, [0xE0, 0, 0x50]), (3, [0xD0, 40]),
                                                                         (3, [0xA0, 70, 30]), (3, [0xB0, 1, 64]), (3, [0xC0, 7]),
                                                                         (3, [0x80, 70, 0])])]),
    'sysex-and-meta': render_settings() + smf([track([(0, [0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7]), (0, [0xFF, 0x03, 0x04] + list(b'Lead')),
                                                      (0, [0xFF, 0x58, 0x04, 4, 2, 24, 8]), (0, [0xFF, 0x59, 0x02, 0xFE, 0]),
                                                      (0, [0xF7, 0x02, 0x43, 0x21])] + melody)]),
    'smpte-division': render_settings() + smf([track(melody)], division=(-25 << 8) | 40),
    'one-tick-per-quarter-slowest-tempo': render_settings(384000, 65536, 255)
        + smf([track([(0, tempo(0xFFFFFF)), (0, [0x90, 60, 100]), (0x0FFFFFFF, [0x80, 60, 0])])], division=1),
    'zero-division': render_settings() + smf([track(melody)], division=0),
    'smpte-without-subframes': render_settings() + smf([track(melody)], division=(-30 << 8)),
    'riff-wrapped': render_settings() + b'RIFF' + struct.pack('<I', 0) + b'RMIDdata' + struct.pack('<I', 0) + smf([track(melody)]),
    'track-cut-short': render_settings() + smf([track(melody)])[:-6],
    'unknown-chunk-between-tracks': render_settings() + smf([track(melody), b'XTRA' + struct.pack('>I', 3) + b'abc', track(melody)]),
    'no-end-of-track': render_settings() + smf([track(melody, end=False)]),
    'format-2': render_settings() + smf([track(melody), track(melody)], file_format=2),
    'many-unmatched-notes': render_settings(48000, 4096) + smf([track([(1, [0x90, n % 128, 1 + n % 127]) for n in range(400)])]),
    'empty-track': render_settings() + smf([track([])]),
    'not-midi': render_settings() + b'this is not a MIDI file',
}

def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits a digit, lowest first."""
    digits = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'
    value = int.from_bytes(data, 'little')
    return '%d.' % len(data) + ''.join(digits[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def settings_file(values, header='<?xml version="1.0" encoding="UTF-8"?>\n\n'):
    """As JUCE's PropertiesFile writes XML: values are (name, text) or (name, [element])."""
    lines = [header + '<PROPERTIES>']
    for name, value in values:
        if isinstance(value, list):
            lines.append('  <VALUE name="%s">' % name)
            lines += ['    ' + element for element in value]
            lines.append('  </VALUE>')
        else:
            lines.append('  <VALUE name="%s" val="%s"/>' % (name, value))
    return ('\n'.join(lines) + '\n</PROPERTIES>\n').encode()


knobs = ('pluginState', juce_base64(frame(fresh)))
jack = ('audioSetup', ['<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"',
                       '             audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>'])
alsa = ('audioSetup', ['<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Quillwave" audioInputDeviceName="system"',
                       '             audioDeviceRate="96000.0" audioDeviceBufferSize="256" audioDeviceInChans="11" audioDeviceOutChans="11">',
                       '  <MIDIINPUT name="Keys" identifier="24-0"/>', '  <MIDIINPUT name="Pads" identifier="28-0"/>',
                       '</DEVICESETUP>'])
inputs = ('knownMidiInputs', '24-0&#10;28-0&#10;14-0')
good = settings_file([knobs, jack, inputs])


def binary_settings(values):
    return struct.pack('<i', len(values)) + b''.join(k.encode() + b'\0' + v.encode() + b'\0' for k, v in values)


settings_seeds = {
    'as-the-app-writes-it': good,
    'alsa-with-midi-inputs': settings_file([knobs, alsa, inputs]),
    'first-run': settings_file([]),
    'half-written': good[:len(good) // 2],
    'empty': b'',
    'zeros-after-a-crash': b'\0' * 4096,
    'byte-order-mark': b'\xEF\xBB\xBF' + good,
    'utf-16': '\uFEFF'.encode('utf-16-le') + good.decode().encode('utf-16-le'),
    'other-root': good.replace(b'PROPERTIES', b'SETTINGS'),
    'state-size-negative': settings_file([('pluginState', '-1.' + juce_base64(frame(fresh)).split('.', 1)[1])]),
    'state-size-smallest-int': settings_file([('pluginState', '-2147483648.AAAA')]),
    'state-size-beyond-its-digits': settings_file([('pluginState', '2000000000.' + juce_base64(frame(fresh)).split('.', 1)[1])]),
    'state-not-base64': settings_file([('pluginState', 'hello'), jack]),
    'state-of-another-plugin': settings_file([('pluginState', juce_base64(frame(state(params(['0.9']), 'OtherState'))))]),
    'odd-device-values': settings_file([('audioSetup', ['<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="missing" audioDeviceRate="nan"',
                                                        '  audioDeviceBufferSize="-5" audioDeviceInChans="%s" audioDeviceOutChans="-1"/>' % ('1' * 3000)])]),
    'unknown-device-type': settings_file([('audioSetup', ['<DEVICESETUP deviceType="CoreAudio" audioOutputDeviceName="system"/>'])]),
    'sample-rate-exponent-beyond-an-int': settings_file([knobs, ('audioSetup', ['<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Quillwave"'
                                                                                  ' audioDeviceRate="9e00000111111111111"/>'])]),
    'entity-bomb': b'<?xml version="1.0"?><!DOCTYPE PROPERTIES [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
                   + b'<PROPERTIES><VALUE name="x" val="&b;"/></PROPERTIES>',
    'escaped-markup-in-a-value': settings_file([('knownMidiInputs', '&lt;a&gt;&lt;?p?&gt;text&lt;/a&gt;')]),
    'escaped-entity-in-a-value': settings_file([('x', '&lt;!DOCTYPE a [&lt;!ENTITY e "e"&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;')]),
    'processing-instruction-in-a-value': good.replace(b'<DEVICESETUP', b'<?p?>x<DEVICESETUP'),
    'deep-nesting': settings_file([('audioSetup', ['<a>' * 2000 + '</a>' * 2000])]),
    'invalid-utf8': good.replace(b'system', b'sys\xE2\x82tem', 1),
    'many-values': settings_file([('key%d' % i, 'value') for i in range(600)]),
    'values-nested-too-deep-to-save-again': settings_file([('nested', ['<a>' * 1000 + '</a>' * 1000])]),
    'text-beside-elements-in-a-value': settings_file([('audioSetup', ['<A>text<B><C/></B></A>'])]),
    'long-comment-before-the-root': good.replace(b'<PROPERTIES>', b'<!--' + '\u00e9'.encode() * 5000 + b'--><PROPERTIES>'),
    'binary-format': b'PROP' + binary_settings([knobs, ('knownMidiInputs', '24-0')]),
    'compressed-binary-format': b'CPRP' + zlib.compress(binary_settings([knobs]), 9),
}

fresh_text = juce_base64(frame(fresh)).encode()
fresh_digits = fresh_text.split(b'.', 1)[1]
lv2state_seeds = {
    'as-juce-stores-it': fresh_text + b'\0',
    'without-its-zero-byte': fresh_text,
    'cut-short': fresh_text[:len(fresh_text) // 2],
    'size-negative': b'-1.' + fresh_digits + b'\0',
    'size-smallest-int': b'-2147483648.' + fresh_digits + b'\0',
    'size-beyond-an-int': b'4294967297.' + fresh_digits + b'\0',
    'size-beyond-its-digits': b'2000000000.' + fresh_digits + b'\0',
    'size-after-blanks': b'  282.' + fresh_digits + b'\0',
    'zero-size': b'0.\0',
    'no-dot': b'282\0',
    'bytes-beyond-ascii': b'282.' + fresh_digits[:100] + b'\xC3\xA9\xFF' + fresh_digits[100:] + b'\0',
    'zero-byte-inside': fresh_text[:200] + b'\0' + fresh_text[200:] + b'\0',
    'empty': b'',
}
lv2state_seeds.update(('state-' + name, juce_base64(block).encode() + b'\0') for name, block in state_seeds.items())



def vst3_trailer(private, size=None):
    """What JUCE's VST3 wrapper writes after the processor's block."""
    return b'\0' * 8 + private + struct.pack('<Q', len(private) if size is None else size) + b'JUCEPrivateData'


# The CLAP state fuzzer's input: a byte for the size of the pieces its stream reads (0: whole;
# 255: the stream fails at its end), then the state.
fresh_block = frame(fresh)
clapstate_seeds = {
    'whole': b'\0' + fresh_block,
    'in-pieces-of-one-byte': b'\1' + fresh_block,
    'in-pieces-of-seven-bytes': b'\7' + fresh_block,
    'stream-fails-at-its-end': b'\xff' + fresh_block,
    'vst3-component-state': b'\0' + fresh_block + vst3_trailer(b'\x01\x0bJUCEPrivateData\x01\x01Bypass\x00\x01\x02\x02'),
    'vst3-trailer-with-no-private-data': b'\0' + fresh_block + vst3_trailer(b''),
    'trailer-size-beyond-the-state': b'\0' + fresh_block + vst3_trailer(b'abc', size=1 << 40),
    'trailer-size-just-fits': b'\0' + fresh_block + vst3_trailer(b'abc', size=len(fresh_block) + 3),
    'trailer-alone': b'\0' + vst3_trailer(b''),
    'name-alone': b'\0JUCEPrivateData',
    'empty': b'\0',
}
clapstate_seeds.update(('state-' + name, b'\0' + block) for name, block in state_seeds.items())



def vst_preset(chunks, class_id=b'ABCDEF019182FAEB4B65737433766D52', magic=b'VST3', entries=None, list_offset=None, count=None):
    """A .vstpreset file: the header, the chunks' data end to end, then the list. chunks are (ID,
    data) in file order; entries, when given, replace the list's (ID, offset, size) entries."""
    listed, data, offset = [], b'', 48
    for chunk_id, chunk in chunks:
        listed.append((chunk_id, offset, len(chunk)))
        data += chunk
        offset += len(chunk)
    if entries is not None:
        listed = entries(listed)
    chunk_list = b'List' + struct.pack('<I', len(listed) if count is None else count) \
        + b''.join(struct.pack('<4sQQ', chunk_id, at, size & 0xFFFFFFFFFFFFFFFF) for chunk_id, at, size in listed)
    return magic + struct.pack('<I', 1) + class_id + struct.pack('<Q', offset if list_offset is None else list_offset) + data + chunk_list


def meta_info(name, category):
    """What the plug-in writes in a preset's Info chunk."""
    attributes = [('MediaType', 'VstPreset'), ('PlugInName', 'Quillwave'), ('PlugInCategory', 'Instrument|Synth'),
                  ('Name', name), ('MusicalInstrument', category)]
    return ('<?xml version="1.0" encoding="utf-8"?>\n<MetaInfo>\n'
            + ''.join('\t<Attr id="%s" value="%s" type="string" flags="writeProtected"/>\n' % a for a in attributes)
            + '</MetaInfo>\n').encode()


# The class ID is the component's (plugin/CMakeLists.txt); the component state is the processor's
# block and JUCE's trailer, as the module saves them.
component_state = fresh_block + vst3_trailer(b'JUCEPrivateData\0\1\1Bypass\0\1\1\3\0')
init_info = meta_info('Init', 'Init')
as_made = [(b'Comp', component_state), (b'Info', init_info)]
vstpreset_seeds = {
    'as-the-build-makes-it': vst_preset(as_made),
    'with-controller-state': vst_preset([(b'Comp', component_state), (b'Cont', b'controller'), (b'Info', init_info)]),
    'component-state-alone': vst_preset([(b'Comp', component_state)]),
    'chunks-in-another-order-and-unknown-one': vst_preset([(b'Info', init_info), (b'Xtra', b'\0' * 16), (b'Comp', component_state)]),
    'chunks-sharing-their-bytes': vst_preset(as_made, entries=lambda e: e + [(b'Cont', e[0][1], e[0][2])]),
    'block-without-trailer': vst_preset([(b'Comp', fresh_block)]),
    'trailer-size-beyond-the-state': vst_preset([(b'Comp', fresh_block + vst3_trailer(b'abc', size=1 << 40))]),
    'another-plugin': vst_preset(as_made, class_id=b'ABCDEF019182FAEB4B65737433766D53'),
    'wrong-magic': vst_preset(as_made, magic=b'VST2'),
    'cut-inside-the-list': vst_preset(as_made)[:-7],
    'header-alone': vst_preset(as_made)[:48],
    'list-offset-beyond-the-file': vst_preset(as_made, list_offset=1 << 20),
    'chunk-size-near-2-64': vst_preset(as_made, entries=lambda e: [(e[0][0], e[0][1], -e[0][1])] + e[1:]),
    'count-overflows': vst_preset(as_made, count=0xFFFFFFFF),
    'two-component-states': vst_preset([(b'Comp', component_state), (b'Comp', component_state)]),
    'no-component-state': vst_preset([(b'Info', init_info)]),
    'empty-component-state': vst_preset([(b'Comp', b''), (b'Info', init_info)]),
    'empty': b'',
}

for folder, seeds in (('state', state_seeds), ('midi', midi_seeds), ('midifile', midifile_seeds), ('settings', settings_seeds), ('lv2state', lv2state_seeds),
                      ('clapstate', clapstate_seeds), ('vstpreset', vstpreset_seeds)):
    path = os.path.join(here, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)
