"""Checks the release packages that scripts/release.sh wrote into dist/, as
their users meet them: the archives, the static Linux binary, the Debian
package installed into a scratch root, and the README's CI recipe.

  DIST  the folder with the packages and SHA256SUMS (default: dist/ of the checkout)
"""
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DIST = os.environ.get("DIST", os.path.join(ROOT, "dist"))
VERSION = re.search(r"project\(tavo VERSION (\S+)", open(os.path.join(ROOT, "CMakeLists.txt")
                                                      ).read()).group(1)
LINUX = "tavo-%s-linux-x86_64" % VERSION
WINDOWS = "tavo-%s-win64" % VERSION
DEB = "tavo_%s_amd64.deb" % VERSION


def run(*args, **kwargs):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120, **kwargs)


def readme_block(name):
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    block = re.search(r"<!-- recipe: %s -->\n```\w*\n(.*?)```" % name, readme, re.DOTALL)
    assert block, "the README has no recipe " + name
    return block.group(1)


class ReleaseTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tavo-release-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_checksums_cover_every_package(self):
        self.assertEqual(sorted([LINUX + ".tar.gz", WINDOWS + ".zip", DEB, "SHA256SUMS"]),
                         sorted(os.listdir(DIST)))
        done = run("sha256sum", "-c", "SHA256SUMS", cwd=DIST)
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertEqual(3, done.stdout.count(b": OK"), done.stdout)

    def test_archives_unpack_into_one_folder_with_stripped_binaries(self):
        with tarfile.open(os.path.join(DIST, LINUX + ".tar.gz")) as archive:
            names = archive.getnames()
            archive.extractall(self.scratch)
        with zipfile.ZipFile(os.path.join(DIST, WINDOWS + ".zip")) as archive:
            names += archive.namelist()
            archive.extractall(self.scratch)
        tops = {name.split("/")[0] for name in names}
        self.assertEqual({LINUX, WINDOWS}, tops)
        for folder, tool in ((LINUX, "tavo"), (WINDOWS, "tavo.exe")):
            for part in (tool, "README.md", "system/exe_template.exe", "example/app.cfg",
                         "example/out"):
                self.assertTrue(os.path.exists(os.path.join(self.scratch, folder, part)), part)
        # Stripped: no symbol table is left.
        sections = run("readelf", "-S", "-W", os.path.join(self.scratch, LINUX, "tavo")).stdout
        self.assertNotIn(b".symtab", sections)
        headers = run("x86_64-w64-mingw32-objdump", "-h",
                      os.path.join(self.scratch, WINDOWS, "tavo.exe")).stdout
        self.assertNotIn(b".debug", headers)
        symbols = run("x86_64-w64-mingw32-objdump", "-t",
                      os.path.join(self.scratch, WINDOWS, "tavo.exe")).stdout
        self.assertNotIn(b"main", symbols)
        self.assertLess(os.path.getsize(os.path.join(self.scratch, WINDOWS, "tavo.exe")),
                        1536 * 1024)

    def test_linux_binary_needs_no_shared_library(self):
        with tarfile.open(os.path.join(DIST, LINUX + ".tar.gz")) as archive:
            archive.extractall(self.scratch)
        tool = os.path.join(self.scratch, LINUX, "tavo")
        dynamic = run("readelf", "-d", tool).stdout
        self.assertEqual([], re.findall(rb"\(NEEDED\)\s+Shared library: \[(.*?)\]", dynamic))
        self.assertNotIn(b"INTERP", run("readelf", "-l", tool).stdout)
        # No symbol version of any C library either, let alone one past 2.17.
        versions = run("readelf", "-V", "-W", tool).stdout
        self.assertEqual([], re.findall(rb"GLIBC_[0-9.]+", versions))

    def test_debian_package_puts_tavo_on_the_path_and_it_finds_its_template(self):
        info = run("dpkg-deb", "-f", os.path.join(DIST, DEB), "Depends").stdout.strip()
        self.assertEqual(b"", info)
        root = os.path.join(self.scratch, "root")
        done = run("dpkg-deb", "-x", os.path.join(DIST, DEB), root)
        self.assertEqual(0, done.returncode, done.stdout)
        link = os.path.join(root, "usr", "bin", "tavo")
        self.assertEqual("../lib/tavo/tavo", os.readlink(link))
        for part in ("usr/lib/tavo/tavo", "usr/lib/tavo/system/exe_template.exe",
                     "usr/share/doc/tavo/README.md", "usr/share/doc/tavo/example/app.cfg"):
            self.assertTrue(os.path.isfile(os.path.join(root, part)), part)
        work = os.path.join(self.scratch, "work")
        shutil.copytree(os.path.join(root, "usr", "share", "doc", "tavo", "example"), work)
        os.makedirs(os.path.join(work, "out"))
        done = run(link, "-cfg", "app.cfg", cwd=work)
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertIn(b"Files generated.", done.stdout)
        for name in ("using_java.exe", "using_javaw.exe"):
            self.assertTrue(os.path.isfile(os.path.join(work, "out", name)), name)

    def test_the_readme_ci_recipe_runs(self):
        project = os.path.join(self.scratch, "project")
        os.makedirs(os.path.join(project, "src", "main", "launcher"))
        shutil.copy(os.path.join(ROOT, "example", "app.ico"),
                    os.path.join(project, "src", "main", "launcher", "app.ico"))
        with open(os.path.join(project, "launcher.cfg"), "w", encoding="utf-8") as f:
            f.write(readme_block("config"))
        # The run lines of the job step; the download is the package at hand.
        step = readme_block("ci")
        script = re.search(r"run: \|\n((?:    .*\n)+)", step).group(1)
        lines = [line[4:] for line in script.splitlines() if not line.strip().startswith("curl ")]
        shutil.copy(os.path.join(DIST, LINUX + ".tar.gz"), os.path.join(project, "tavo.tar.gz"))
        done = run("bash", "-e", "-c", "\n".join(lines), cwd=project)
        self.assertEqual(0, done.returncode, done.stdout)
        for name in ("using_java.exe", "using_javaw.exe"):
            self.assertTrue(os.path.isfile(os.path.join(project, "build", "launchers", name)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
