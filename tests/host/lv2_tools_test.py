"""The built LV2 bundle as lilv's tools see it (lv2ls, lv2info, found through LV2_PATH), its
parameters as serd, the parser under lilv, reads them, and its description as the LV2 checker
(lv2_validate) judges it."""

import glob
import os
import re
import subprocess
import unittest

import hosttools
from hosttools import LV2_URI

PARAMETERS = [  # ID, name, default; every one from 0 to 1
    ("p0", "Tone", 0.5),
    ("p1", "Detune", 0.5),
    ("p2", "Release", 0.5),
    ("p3", "Level", 0.7),
    ("p4", "Chorus Depth", 0.48),
    ("p5", "Attack", 0.25),
]

# No control output port: hosts like jalv 1.6 ask their model about each one in every period
# (regression: JUCE's latency port, which only ever said 0, cost such a host most of a silent period).
PORTS = [  # symbol, types, designation
    ("audio_out_1", ["AudioPort", "OutputPort"], "port-groups#left"),
    ("audio_out_2", ["AudioPort", "OutputPort"], "port-groups#right"),
    ("in", ["AtomPort", "InputPort"], "lv2core#control"),
    ("out", ["AtomPort", "OutputPort"], "lv2core#control"),
    ("freeWheeling", ["ControlPort", "InputPort"], "lv2core#freeWheeling"),
    ("enabled", ["ControlPort", "InputPort"], "lv2core#enabled"),
]


class Lv2ToolsTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        # The bundle's folder, then the LV2 core bundles that name the plug-in classes.
        self.env["LV2_PATH"] = os.path.dirname(hosttools.LV2_BUNDLE) + ":/usr/lib/lv2"

    def lv2info(self, *arguments):
        return self.run_tool(["lv2info", *arguments, LV2_URI])

    def test_lv2ls_finds_the_plugin_by_its_uri_through_lv2_path(self):
        self.assertIn(LV2_URI, self.run_tool(["lv2ls"]).split())

        self.env["LV2_PATH"] = self.path()
        self.assertNotIn(LV2_URI, self.run_tool(["lv2ls"]))

    def test_lv2info_shows_an_instrument_by_its_maker_with_a_window_and_no_empty_uris(self):
        info = self.lv2info()
        for expected in ["Name:              Quillwave", "Class:             Instrument Plugin", "Author:            Kestrune",
                         LV2_URI + ":UI", "extensions/ui#X11UI", "http://lv2plug.in/ns/ext/state#interface"]:
            self.assertIn(expected, info)

        # Regression: JUCE wrote the empty homepage and e-mail as <>, which lilv resolved to the
        # bundle's own dsp.ttl.
        self.assertNotIn("Author Email", info)
        self.assertNotIn("Author Homepage", info)

    def test_lv2info_lists_the_factory_presets_by_name_and_no_other(self):
        listed = re.search(r"\n\tPresets: \n((?:\t {9}.*\n)*)", self.lv2info()).group(1)
        # (Regression: JUCE listed its nameless program as an empty preset as well.)
        self.assertEqual(sorted(line.strip() for line in listed.splitlines()),
                         sorted(preset.name for preset in hosttools.factory_presets()))

    def test_lv2_validate_finds_no_error_in_the_bundles_turtle_files(self):
        files = sorted(glob.glob(os.path.join(hosttools.LV2_BUNDLE, "*.ttl")))
        result = subprocess.run(["lv2_validate", *files], env=self.env, capture_output=True, text=True, timeout=120)
        # It exits with 0 whatever it found: its count is the verdict.
        self.assertRegex(result.stdout, r"\bFound 0 errors among \d+ files", "\n".join(files + [result.stdout, result.stderr]))

    def test_lv2info_lists_the_stereo_outputs_midi_input_and_control_ports(self):
        blocks = re.split(r"\n\tPort \d+:\n", self.lv2info())[1:]
        self.assertEqual(len(blocks), len(PORTS))

        for block, (symbol, types, designation) in zip(blocks, PORTS):
            with self.subTest(symbol):
                self.assertIn("Symbol:      " + symbol + "\n", block)
                for port_type in types:
                    self.assertIn("lv2core#" + port_type if "Atom" not in port_type else "atom#" + port_type, block)
                self.assertRegex(block, r"Designation: \S*" + re.escape(designation))

    def test_the_six_parameters_have_their_names_ranges_and_defaults(self):
        description = self.path("plugin.ttl")
        self.lv2info("-p", description)
        with open(description) as turtle:
            writable = re.findall(r"patch#writable> (<[^>]+>(?: ,\s*<[^>]+>)*)", turtle.read())
        self.assertEqual(re.findall(r"<([^>]+)>", writable[0]), [LV2_URI + ":" + id for id, _, _ in PARAMETERS])

        triples = subprocess.run(["serdi", "-o", "ntriples", os.path.join(hosttools.LV2_BUNDLE, "dsp.ttl")],
                                 capture_output=True, text=True, check=True).stdout

        def value(parameter, predicate):
            match = re.search("<%s:%s> <[^>]*%s> \"([^\"]*)\"" % (re.escape(LV2_URI), parameter, predicate), triples)
            return match and match.group(1)

        for id, name, default in PARAMETERS:
            with self.subTest(id):
                self.assertEqual(value(id, "rdf-schema#label"), name)
                self.assertEqual(float(value(id, "lv2core#default")), default)
                self.assertEqual(float(value(id, "lv2core#minimum")), 0.0)
                self.assertEqual(float(value(id, "lv2core#maximum")), 1.0)

    def test_the_manifest_gives_the_projects_minor_and_micro_version(self):
        triples = subprocess.run(["serdi", "-o", "ntriples", os.path.join(hosttools.LV2_BUNDLE, "manifest.ttl")],
                                 capture_output=True, text=True, check=True).stdout
        _, minor, micro = os.environ["QUILLWAVE_VERSION"].split(".")
        for predicate, number in (("minorVersion", minor), ("microVersion", micro)):
            with self.subTest(predicate):
                self.assertRegex(triples, r'<%s> <http://lv2plug.in/ns/lv2core#%s> "%s"' % (re.escape(LV2_URI), predicate, number))


if __name__ == "__main__":
    unittest.main()
