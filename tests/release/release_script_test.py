"""scripts/release.sh refusing what it cannot make a download of, in a clone of the repository:
uncommitted changes, and a tool it needs that is missing. Each ends in one line and exit 1,
before anything is built."""

import os
import subprocess
import unittest

import hosttools

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class ReleaseScriptTest(hosttools.HostTestCase):
    def setUp(self):
        super().setUp()
        self.clone = self.path("clone")
        subprocess.run(["git", "clone", "-q", REPOSITORY, self.clone], check=True)

    def release(self, env=None):
        return subprocess.run([os.path.join(self.clone, "scripts", "release.sh")], env=env or self.env, capture_output=True,
                              text=True, timeout=120)

    def test_refuses_uncommitted_changes(self):
        with open(os.path.join(self.clone, "README.md"), "a") as readme:
            readme.write("a change\n")
        result = self.release()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("uncommitted changes", result.stderr)
        self.assertIn("--allow-dirty", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.clone, "dist")))

    def test_names_the_package_of_a_missing_tool(self):
        # Every program of the system but zip.
        programs = self.path("programs")
        os.makedirs(programs)
        for folder in ("/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"):
            for name in os.listdir(folder) if os.path.isdir(folder) else []:
                if name != "zip" and not os.path.exists(os.path.join(programs, name)):
                    os.symlink(os.path.join(folder, name), os.path.join(programs, name))

        result = self.release(env=dict(self.env, PATH=programs))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stderr.strip(), "release.sh: zip is missing; install Debian's package zip")


if __name__ == "__main__":
    unittest.main()
