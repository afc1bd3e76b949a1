"""Makes the build's package with CPack, unpacks it into an empty directory
and runs the README's quick-start commands there, exactly as written.

Settings come from the environment (CTest sets them):
  BUILD_DIR    the build tree to package
  CPACK        the cpack program
  PACKAGE      the package file name it makes
  TAVO_TARGET  "linux" or "windows"
  TAVO_RUNNER  for windows: the script that runs a Windows program
  OBJDUMP      for windows: the mingw objdump, to list the DLLs tavo.exe needs
"""
import os
import re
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
        subprocess.run([os.environ["CPACK"]], cwd=BUILD, check=True, stdout=subprocess.DEVNULL,
                       timeout=600)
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
        self.assertEqual(sorted([TOOL, "system", "README.md", "example"]),
                         sorted(os.listdir(target)))

        example = os.path.join(target, "example")
        self.assertEqual([], os.listdir(os.path.join(example, "out")))
        commands = quick_start("cmd" if WINDOWS else "bash")
        if WINDOWS:
            with open(os.path.join(target, "quickstart.bat"), "w", newline="\r\n") as f:
                f.write("@echo off\n" + commands)
            command = [RUNNER, "cmd", "/c", "quickstart.bat"]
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
            dump = subprocess.run([os.environ["OBJDUMP"], "-p", os.path.join(target, TOOL)],
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            dlls = {line.split(":", 1)[1].strip().lower()
                    for line in dump.splitlines() if "DLL Name:" in line}
            self.assertTrue(dlls and dlls <= SYSTEM_DLLS, dlls)


with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "example",
                       "app.ico"), "rb") as icon_file:
    ICON_IMAGE = icon_file.read()[-64:]  # the end of its last image


if __name__ == "__main__":
    unittest.main(verbosity=2)
