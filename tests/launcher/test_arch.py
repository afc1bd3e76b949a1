"""Tests under Wine of how the launcher takes a runtime's processor
architecture into account: read from java.exe's PE header (stand-ins whose
header says x86 or ARM64 are copies of the x64 fake java with another
machine field; they are picked, but Wine here cannot run them), else from
the release file's OS_ARCH; the arch setting; and what an x64 machine
cannot run. Wine is an x64 machine: the preference of ARM64 machines for
their own runtimes is left to RuntimeArchTest.

Settings come from the environment, as for test_launcher.py.
"""
import os
import struct
import unittest

from test_launcher import LauncherFixture, win

MACHINE_X86 = 0x014C
MACHINE_ARM64 = 0xAA64
COULD_NOT_START = 126
JAVA_NOT_FOUND = 127


def set_machine(path, machine):
    """Writes machine into the PE header of the program at path."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        header = struct.unpack_from("<I", data, 0x3C)[0]
        struct.pack_into("<H", data, header + 4, machine)
        f.seek(0)
        f.write(data)


class ArchTest(LauncherFixture, unittest.TestCase):

    def runtime(self, home, machine=None, os_arch=None, version="17.0.2"):
        """A Java home with the fake runtimes, their header's machine set
        where given, and a release file with OS_ARCH where given; returns
        the path of its java.exe."""
        bin_dir = self.install_home(home, version)
        if machine:
            for exe in ("java.exe", "javaw.exe"):
                set_machine(os.path.join(bin_dir, exe), machine)
        if os_arch:
            with open(os.path.join(home, "release"), "a") as f:
                f.write('OS_ARCH="%s"\n' % os_arch)
        return os.path.join(bin_dir, "java.exe")

    def java_home(self, machine=None, os_arch=None):
        home = os.path.join(self.root, "jdk")
        self.env["JAVA_HOME"] = win(home)
        return self.runtime(home, machine, os_arch)

    def path_runtimes(self, *machines):
        """One home on PATH for each machine (None: x64), in that order."""
        paths = []
        for i, machine in enumerate(machines):
            home = os.path.join(self.root, "path%d" % i)
            paths.append(self.runtime(home, machine))
        self.env["WINEPATH"] = ";".join(win(os.path.dirname(p)) for p in paths)
        return paths

    def run_debug(self, kind="java"):
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        return self.run_launcher(kind)

    def test_a_runtime_the_machine_cannot_run_is_passed_over(self):
        self.install_launchers("-version")
        bundled = self.runtime(os.path.join(self.app, "jre"), MACHINE_ARM64)
        home = self.java_home()
        code, _, err = self.run_debug()
        self.assertEqual(0, code, err)
        self.assertEqual(win(home), self.record()["module"])
        self.assertIn("candidate %s (bundled runtime): Java 17.0.2, rejected: ARM64, which this "
                      "machine cannot run" % win(bundled), err)

    def test_arch_orders_the_runtimes_of_each_place_and_passes_over_the_others(self):
        # x86 first: on PATH the x86 runtime, though second, is tried first
        # (and cannot start here, which names it).
        self.install_launchers("-version", "arch=x86,x64\r\n")
        x64_on_path, x86_on_path = self.path_runtimes(None, MACHINE_X86)
        code, _, err = self.run_launcher()
        self.assertEqual(COULD_NOT_START, code, err)
        self.assertIn("Java could not be started: %s" % win(x86_on_path), err)
        # A bundled runtime still comes before every other place.
        bundled = self.runtime(os.path.join(self.app, "jre"))
        code, _, err = self.run_launcher()
        self.assertEqual(0, code, err)
        self.assertEqual(win(bundled), self.record()["module"])
        # x64 alone: an x86 runtime of an earlier place is passed over, with
        # the reason.
        os.remove(bundled)
        home = self.java_home(MACHINE_X86)
        self.install_launchers("-version", "arch=x64\r\n")
        code, _, err = self.run_debug()
        self.assertEqual(0, code, err)
        self.assertEqual(win(x64_on_path), self.record()["module"])
        self.assertIn("candidate %s (JAVA_HOME): Java 17.0.2, rejected: x86, but arch=x64"
                      % win(home), err)

    def test_the_release_file_speaks_only_where_the_header_cannot(self):
        self.install_launchers("-version", "arch=x64\r\n")
        home = self.java_home()
        # A header that says x64 wins over a release file that says ARM64.
        bundled = self.runtime(os.path.join(self.app, "jre"), os_arch="aarch64")
        code, _, err = self.run_launcher()
        self.assertEqual(0, code, err)
        self.assertEqual(win(bundled), self.record()["module"])
        # A java.exe whose header cannot be read: the release file tells.
        for exe in ("java.exe", "javaw.exe"):
            with open(os.path.join(self.app, "jre", "bin", exe), "wb") as f:
                f.write(b"not a program")
        code, _, err = self.run_debug()
        self.assertEqual(0, code, err)
        self.assertEqual(win(home), self.record()["module"])
        self.assertIn("rejected: ARM64, but arch=x64", err)
        # Neither: of unknown architecture, not taken with arch.
        with open(os.path.join(self.app, "jre", "release"), "w") as f:
            f.write('JAVA_VERSION="17.0.2"\n')
        code, _, err = self.run_debug()
        self.assertEqual(0, code, err)
        self.assertIn("rejected: of unknown architecture, but arch=x64", err)

    def test_nothing_of_the_architecture_asked_for_names_each_runtime_s(self):
        self.install_launchers("-version", "arch=arm64\r\n")
        home = self.java_home()
        code, _, err = self.run_launcher()
        self.assertEqual(JAVA_NOT_FOUND, code, err)
        self.assertIn("%s  (JAVA_HOME): Java 17.0.2, x64, but arch=arm64" % win(home), err)


if __name__ == "__main__":
    unittest.main()
