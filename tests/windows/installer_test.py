"""The Windows installer that scripts/release.sh made, under Wine in a fresh prefix of its own,
silently (/S: no display needed). SilentInstall installs it and checks where everything went;
the module tests and the app test then run on what it installed (ctest's windows.installer.*);
ReinstallAndUninstall, last, installs it again and a build marked as newer over it, then
uninstalls, which must leave nothing of ours and nothing of the user's touched.

    QUILLWAVE_DIST=dist QUILLWAVE_INSTALLER_PREFIX=... QUILLWAVE_UNZIPPED=... QUILLWAVE_VERSION=1.0.0 \\
        QUILLWAVE_INSTALLER_SCRIPT=packaging/windows/installer.nsi python3 -m unittest installer_test.SilentInstall
"""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

PREFIX = os.environ.get("QUILLWAVE_INSTALLER_PREFIX", "")
DIST = os.environ.get("QUILLWAVE_DIST", "")
VERSION = os.environ.get("QUILLWAVE_VERSION", "")
UNZIPPED = os.environ.get("QUILLWAVE_UNZIPPED", "")
SCRIPT = os.environ.get("QUILLWAVE_INSTALLER_SCRIPT", "")

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillwave"
DRIVE_C = os.path.join(PREFIX, "drive_c")
PROGRAM_FILES = os.path.join(DRIVE_C, "Program Files")
VST3 = os.path.join(PROGRAM_FILES, "Common Files", "VST3", "Quillwave.vst3")
APP_FOLDER = os.path.join(PROGRAM_FILES, "Quillwave")
START_MENU_ENTRY = os.path.join(DRIVE_C, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Quillwave.lnk")
HANG_GUARD = 600  # seconds; a silent install takes a few


def wine_environment():
    return dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")


def wine(*command):
    """Runs a Windows program in the prefix and waits for every process it started (an
    uninstaller copies itself away and returns at once); returns its exit code."""
    result = subprocess.run(["wine", *command], env=wine_environment(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=HANG_GUARD)
    subprocess.run(["wineserver", "-w"], env=wine_environment(), timeout=HANG_GUARD)
    return result.returncode


def registry(key):
    """The values of a registry key ({} when it does not exist)."""
    result = subprocess.run(["wine", "reg", "query", key], env=wine_environment(), capture_output=True, text=True, timeout=HANG_GUARD)
    values = {}
    if result.returncode == 0:
        for line in result.stdout.replace("\r", "").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2]
    return values


def the_installer():
    found = glob.glob(os.path.join(DIST, "Quillwave-*-windows-x64-setup.exe"))
    assert len(found) == 1, "no single installer in %s (scripts/release.sh makes it): %s" % (DIST, found)
    return found[0]


def files_of_ours():
    """Every file under Program Files and the Start menu that the installer may put there."""
    found = [START_MENU_ENTRY] if os.path.lexists(START_MENU_ENTRY) else []
    for folder in (VST3, APP_FOLDER):
        for root, _, names in os.walk(folder):
            found += [os.path.join(root, name) for name in names]
    return sorted(found)


class SilentInstall(unittest.TestCase):
    def test_puts_every_component_where_windows_hosts_look_and_registers_its_uninstaller(self):
        shutil.rmtree(PREFIX, ignore_errors=True)
        subprocess.run(["wine", "wineboot", "--init"], env=wine_environment(), capture_output=True, timeout=HANG_GUARD)
        subprocess.run(["wineserver", "-w"], env=wine_environment(), timeout=HANG_GUARD)

        self.assertEqual(wine(the_installer(), "/S"), 0)

        for path in (os.path.join(VST3, "Contents", "x86_64-win", "Quillwave.vst3"), os.path.join(APP_FOLDER, "Quillwave.exe"),
                     os.path.join(APP_FOLDER, "LICENSE.txt"), os.path.join(APP_FOLDER, "Uninstall.exe"), START_MENU_ENTRY):
            self.assertTrue(os.path.isfile(path), path)
        with open(os.path.join(UNZIPPED, "Quillwave.vst3", "Contents", "x86_64-win", "Quillwave.vst3"), "rb") as shipped, \
                open(os.path.join(VST3, "Contents", "x86_64-win", "Quillwave.vst3"), "rb") as installed:
            self.assertTrue(shipped.read() == installed.read(), "the installed module is not the zip's")

        key = registry(UNINSTALL_KEY)
        self.assertEqual(key.get("DisplayName"), "Quillwave")
        self.assertIn(key.get("DisplayVersion"), (VERSION, VERSION + "-dirty"))
        self.assertEqual(key.get("Publisher"), "Kestrune")
        self.assertEqual(key.get("UninstallString"), '"C:\\Program Files\\Quillwave\\Uninstall.exe"')
        self.assertEqual(key.get("DisplayIcon"), "C:\\Program Files\\Quillwave\\Quillwave.exe,0")
        self.assertGreater(int(key.get("EstimatedSize", "0"), 16), 1000, "the size in KiB: the module and the app are megabytes")


class ReinstallAndUninstall(unittest.TestCase):
    def newer_installer(self, folder):
        """The same files in an installer marked one patch version on."""
        numbers = VERSION.split("-")[0].split(".")
        newer = ".".join(numbers[:2] + [str(int(numbers[2]) + 1)])
        setup = os.path.join(folder, "Quillwave-%s-windows-x64-setup.exe" % newer)
        subprocess.run(["makensis", "-V1", "-DVERSION=" + newer, "-DVERSION_NUMBERS=" + newer, "-DVENDOR=Kestrune",
                        "-DFILES=" + os.path.abspath(UNZIPPED), "-DOUTFILE=" + setup, os.path.abspath(SCRIPT)], check=True, timeout=HANG_GUARD)
        return setup, newer

    def test_installs_again_and_over_with_a_newer_build_then_uninstalls_only_what_it_installed(self):
        installed = files_of_ours()
        self.assertTrue(installed, "nothing installed: windows.installer.install runs first")

        # The user's own: the app's settings and a preset of theirs, which no uninstall touches.
        users_own = [os.path.join(DRIVE_C, "users", os.environ.get("USER", "root"), "AppData", "Roaming", "Quillwave", "Quillwave.settings"),
                     os.path.join(DRIVE_C, "ProgramData", "VST3 Presets", "Kestrune", "Quillwave", "Mine.vstpreset")]
        for path in users_own:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write("the user's")

        with self.subTest("the same version again"):
            self.assertEqual(wine(the_installer(), "/S"), 0)
            self.assertEqual(files_of_ours(), installed)
            self.assertIn(registry(UNINSTALL_KEY).get("DisplayVersion"), (VERSION, VERSION + "-dirty"))

        with self.subTest("a newer build over it"), tempfile.TemporaryDirectory() as folder:
            setup, newer = self.newer_installer(folder)
            self.assertEqual(wine(setup, "/S"), 0)
            self.assertEqual(files_of_ours(), installed)
            self.assertEqual(registry(UNINSTALL_KEY).get("DisplayVersion"), newer)

        with self.subTest("a silent uninstall"):
            uninstaller = os.path.join(PREFIX, "drive_c", "windows", "temp", "kept-uninstaller.exe")
            shutil.copy(os.path.join(APP_FOLDER, "Uninstall.exe"), uninstaller)
            self.assertEqual(wine(os.path.join(APP_FOLDER, "Uninstall.exe"), "/S"), 0)
            self.assertEqual(files_of_ours(), [])
            self.assertFalse(os.path.exists(APP_FOLDER))
            self.assertEqual(registry(UNINSTALL_KEY), {})
            self.assertEqual(registry(r"HKLM\Software\Kestrune\Quillwave"), {})
            for path in users_own:
                self.assertTrue(os.path.isfile(path), path)

        with self.subTest("a second uninstall says there is nothing to uninstall"):
            # Run in place (_?=), so that its exit code is its own: 2, after saying so.
            self.assertEqual(wine(uninstaller, "/S", "_?=C:\\windows\\temp"), 2)


if __name__ == "__main__":
    unittest.main()
