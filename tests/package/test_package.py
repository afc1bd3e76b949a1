"""Unpacks the package the build made into an empty directory and runs the
README's quick-start commands there, exactly as written.

Settings come from the environment (CTest sets them):
  BUILD_DIR    the build tree that made the package
  PACKAGE      the package's file name in it
  TAVO_TARGET  "linux" or "windows"
  TAVO_RUNNER  for windows: the program that runs a Windows program (Wine
               here), or empty to run it directly
"""
import os
import re
import struct
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

BUILD = os.environ["BUILD_DIR"]
WINDOWS = os.environ.get("TAVO_TARGET") == "windows"
RUNNER = os.environ.get("TAVO_RUNNER", "")
TOOL = "tavo.exe" if WINDOWS else "tavo"
# DLLs that every Windows installation has.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "shell32.dll"}


def imported_dlls(path):
    """The names of the DLLs a PE program imports, lower-case."""
    with open(path, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    # PE32+: the data directories start at 112; the import table is the second.
    imports_rva = struct.unpack_from("<I", image, optional + 112 + 8)[0]
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            header = table + 40 * i
            size, address, _, raw = struct.unpack_from("<IIII", image, header + 8)
            if address <= rva < address + max(size, 1):
                return rva - address + raw
        raise ValueError("RVA %#x is in no section" % rva)

    names = set()
    at = offset(imports_rva)
    while True:
        name_rva = struct.unpack_from("<I", image, at + 12)[0]
        if name_rva == 0:
            return names
        start = offset(name_rva)
        names.add(image[start:image.index(b"\0", start)].decode("ascii").lower())
        at += 20


def quick_start(shell):
    """The README's quick-start commands for shell, as written there."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "README.md"), encoding="utf-8") as f:
        readme = f.read()
    block = re.search(r"<!-- quick start: %s -->\n```\w*\n(.*?)```" % shell, readme, re.DOTALL)
    assert block, "the README has no quick start for " + shell
    return block.group(1)


class PackageTest(unittest.TestCase):
    def test_unpacked_package_generates_launchers_from_the_example(self):
        package = os.path.join(BUILD, os.environ["PACKAGE"])
        unpacked = tempfile.mkdtemp(prefix="tavo-package-")
        if package.endswith(".zip"):
            with zipfile.ZipFile(package) as archive:
                archive.extractall(unpacked)
        else:
            with tarfile.open(package) as archive:
                archive.extractall(unpacked)
        # One folder, named as the package.
        folder = os.path.basename(package).replace(".tar.gz", "").replace(".zip", "")
        self.assertEqual([folder], os.listdir(unpacked))
        target = os.path.join(unpacked, folder)
        if WINDOWS:
            os.chmod(os.path.join(target, TOOL), 0o755)
        self.assertEqual(sorted([TOOL, "system", "lib", "README.md", "LICENSE",
                                 "THIRD-PARTY-NOTICES", "example"]),
                         sorted(os.listdir(target)))
        # The Java library for single-instance launchers, as the build made it.
        self.assertEqual(["tavo-instance-sources.jar", "tavo-instance.jar"],
                         sorted(os.listdir(os.path.join(target, "lib"))))
        with open(os.path.join(target, "lib", "tavo-instance.jar"), "rb") as f, \
                open(os.path.join(BUILD, "tavo-instance.jar"), "rb") as built:
            self.assertEqual(built.read(), f.read())

        example = os.path.join(target, "example")
        self.assertEqual([], os.listdir(os.path.join(example, "out")))
        commands = quick_start("cmd" if WINDOWS else "bash")
        if WINDOWS:
            with open(os.path.join(target, "quickstart.bat"), "w", newline="\r\n") as f:
                f.write("@echo off\n" + commands)
            command = ([RUNNER] if RUNNER else []) + ["cmd", "/c", "quickstart.bat"]
        else:
            command = ["bash", "-e", "-c", commands]
        done = subprocess.run(command, cwd=target, stdout=subprocess.PIPE, timeout=120)
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertIn(b"Files generated.", done.stdout)
        for name, prefix in (("using_java.exe", b"java.exe "), ("using_javaw.exe", b"javaw.exe ")):
            with open(os.path.join(example, "out", name), "rb") as f:
                launcher = f.read()
            self.assertTrue(launcher.startswith(b"MZ"), name)
            self.assertIn(prefix + b'-Xmx512m -jar "%EXEDIR%\\app.jar"\0', launcher, name)
            # The example's icon went in.
            self.assertIn(ICON_IMAGE, launcher, name)

        if WINDOWS:
            dlls = imported_dlls(os.path.join(target, TOOL))
            self.assertIn("kernel32.dll", dlls)
            self.assertTrue(dlls <= SYSTEM_DLLS, dlls)


with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "example",
                       "app.ico"), "rb") as icon_file:
    ICON_IMAGE = icon_file.read()[-64:]  # the end of its last image


if __name__ == "__main__":
    unittest.main(verbosity=2)
