"""The install step of scripts/install.sh (packaging/install-files.sh, which runs the portable
folder's install.sh) into a scratch home, and its --uninstall."""

import filecmp
import os
import unittest

import hosttools

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class InstallTest(hosttools.HostTestCase):
    def install(self):
        return self.run_tool([os.path.join(REPOSITORY, "packaging", "install-files.sh"), os.environ["QUILLWAVE_BUILD_DIR"]])

    def uninstall(self):
        return self.run_tool([os.path.join(os.environ["QUILLWAVE_BUILD_DIR"], "install-layout", "install.sh"), "--uninstall"])

    def test_installs_every_format_and_program_where_hosts_and_desktop_menus_look_and_says_where(self):
        home = self.env["HOME"]
        places = {
            "VST3 plug-in": os.path.join(home, ".vst3", "Quillwave.vst3"),
            "LV2 plug-in": os.path.join(home, ".lv2", "Quillwave.lv2"),
            "CLAP plug-in": os.path.join(home, ".clap", "Quillwave.clap"),
            "app": os.path.join(home, ".local", "bin", "quillwave"),
            "renderer": os.path.join(home, ".local", "bin", "quillwave-render"),
            "menu entry": os.path.join(home, ".local", "share", "applications", "quillwave.desktop"),
            "icon": os.path.join(home, ".local", "share", "icons", "hicolor", "scalable", "apps", "quillwave.svg"),
        }

        presets = os.path.join(home, ".vst3", "presets", "Kestrune", "Quillwave")
        places["factory preset"] = os.path.join(presets, "Init.vstpreset")
        os.makedirs(presets)
        own = os.path.join(presets, "My Sound.vstpreset")  # the user's: left as it is, always
        with open(own, "wb") as file:
            file.write(b"mine")

        self.install()
        printed = self.install()  # a second run replaces the first
        self.assertIn("VST3 presets:  " + presets, printed)
        self.assertEqual(sorted(os.listdir(presets)),
                         sorted(os.listdir(os.path.join(os.environ["QUILLWAVE_BUILD_DIR"], "presets", "VST3")) + ["My Sound.vstpreset"]))
        for what, place in places.items():
            with self.subTest(what):
                self.assertTrue(os.path.exists(place))
                self.assertIn(os.path.dirname(place) if what == "factory preset" else place, printed)
        self.assertEqual(sorted(os.listdir(os.path.join(home, ".lv2"))), ["Quillwave.lv2"])

        self.assertTrue(filecmp.cmp(places["app"], hosttools.APP, shallow=False))
        self.assertTrue(filecmp.cmp(places["CLAP plug-in"], hosttools.CLAP_MODULE, shallow=False))
        self.assertTrue(os.access(places["app"], os.X_OK))
        self.run_tool(["desktop-file-validate", places["menu entry"]])
        with open(places["menu entry"]) as entry:
            lines = entry.read().splitlines()
        self.assertIn("Exec=" + places["app"], lines)
        self.assertIn("Icon=quillwave", lines)

        self.env["LV2_PATH"] = os.path.join(home, ".lv2")
        self.assertIn(hosttools.LV2_URI, self.run_tool(["lv2ls"]).split())

        # Uninstalling removes exactly what the install put there; a second time there is
        # nothing left, which it says.
        other = os.path.join(home, ".vst3", "Other.vst3")
        os.makedirs(other)
        removed = self.uninstall()
        for what, place in places.items():
            with self.subTest("uninstall " + what):
                self.assertFalse(os.path.exists(place))
                self.assertIn(place, removed)
        self.assertTrue(os.path.isdir(other))
        with open(own, "rb") as file:
            self.assertEqual(file.read(), b"mine")
        self.assertIn("nothing to remove", self.uninstall())


if __name__ == "__main__":
    unittest.main()
