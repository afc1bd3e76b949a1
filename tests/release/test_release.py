"""Checks the release packages that scripts/release.sh wrote into dist/, as
their users meet them: the archives, the static Linux binary, the Debian
package installed into a scratch root (lintian, the manual page, the quick
start), the README's CI recipe, and that the packages depend on nothing but
their files and SOURCE_DATE_EPOCH.

  DIST              the folder with the packages and SHA256SUMS (default: dist/ of the checkout)
  SOURCE_DATE_EPOCH the time every entry must carry (default: the last commit's)
"""
import gzip
import io
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DIST = os.environ.get("DIST", os.path.join(ROOT, "dist"))
PACK = os.path.join(ROOT, "packaging", "pack.py")
VERSION = re.search(r"project\(tavo VERSION (\S+)", open(os.path.join(ROOT, "CMakeLists.txt")
                                                      ).read()).group(1)
LINUX = "tavo-%s-linux-x86_64" % VERSION
WINDOWS = "tavo-%s-win64" % VERSION
DEB = "tavo_%s_amd64.deb" % VERSION
DOCUMENTS = ("README.md", "LICENSE", "THIRD-PARTY-NOTICES")
# The Java library and its sources: lib/ in the archives, and in the .deb
# the package's own folder under /usr/share (jars are independent of the
# architecture; /usr/share/java is for Debian's Java packages).
JARS = ("tavo-instance.jar", "tavo-instance-sources.jar")
DEB_JARS = "usr/share/tavo/lib"
# DLLs that every Windows installation has.
WINDOWS_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "shell32.dll"}


def run(*args, **kwargs):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=300, **kwargs)


def readme():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        return f.read()


def readme_block(kind, name):
    block = re.search(r"<!-- %s: %s -->\n```\w*\n(.*?)```" % (kind, name), readme(), re.DOTALL)
    assert block, "the README has no %s %s" % (kind, name)
    return block.group(1)


def expected_epoch():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    done = run("git", "-C", ROOT, "log", "-1", "--format=%ct")
    return int(done.stdout.decode().strip())


def extract_deb(root):
    done = run("dpkg-deb", "-x", os.path.join(DIST, DEB), root)
    assert done.returncode == 0, done.stdout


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
            for part in (tool, "system/exe_template.exe", "example/app.cfg",
                         "example/out") + DOCUMENTS + tuple("lib/" + jar for jar in JARS):
                self.assertTrue(os.path.exists(os.path.join(self.scratch, folder, part)), part)
        # Stripped: no symbol table is left.
        sections = run("readelf", "-S", "-W", os.path.join(self.scratch, LINUX, "tavo")).stdout
        self.assertNotIn(b".symtab", sections)
        windows_tool = os.path.join(self.scratch, WINDOWS, "tavo.exe")
        headers = run("x86_64-w64-mingw32-objdump", "-h", windows_tool).stdout
        self.assertNotIn(b".debug", headers)
        symbols = run("x86_64-w64-mingw32-objdump", "-t", windows_tool).stdout
        self.assertNotIn(b"main", symbols)
        self.assertLess(os.path.getsize(windows_tool), 1536 * 1024)
        # No time stamp in the PE header of tavo.exe.
        with open(windows_tool, "rb") as f:
            image = f.read(4096)
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        self.assertEqual(b"PE\0\0", image[pe:pe + 4])
        self.assertEqual(0, struct.unpack_from("<I", image, pe + 8)[0])
        # Every DLL it imports comes with Windows: libraries such as zlib
        # are linked in, not loaded from a DLL beside it.
        imports = run("x86_64-w64-mingw32-objdump", "-p", windows_tool).stdout
        dlls = {name.decode().lower()
                for name in re.findall(rb"DLL Name: (\S+)", imports)}
        self.assertIn("kernel32.dll", dlls)
        self.assertLessEqual(dlls, WINDOWS_DLLS)

    def test_every_package_carries_the_same_java_library_with_its_sources(self):
        with tarfile.open(os.path.join(DIST, LINUX + ".tar.gz")) as archive:
            linux = [archive.extractfile("%s/lib/%s" % (LINUX, jar)).read() for jar in JARS]
        with zipfile.ZipFile(os.path.join(DIST, WINDOWS + ".zip")) as archive:
            windows = [archive.read("%s/lib/%s" % (WINDOWS, jar)) for jar in JARS]
        root = os.path.join(self.scratch, "deb")
        extract_deb(root)
        deb = []
        for jar in JARS:
            with open(os.path.join(root, DEB_JARS, jar), "rb") as f:
                deb.append(f.read())
        # Three builds made them apart, from the same sources.
        self.assertTrue(linux == windows == deb)
        library, sources = (zipfile.ZipFile(io.BytesIO(data)) for data in linux)
        self.assertIn("tavo/instance/SingleInstance.class", library.namelist())
        # Every entry dated at the epoch (a zip keeps times to two seconds).
        when = time.gmtime(expected_epoch() // 2 * 2)[:6]
        for info in library.infolist() + sources.infolist():
            self.assertEqual(when, info.date_time, info.filename)
        # The sources jar: the library's sources as they are in the tree.
        tree = os.path.join(ROOT, "src", "java")
        java_files = sorted(os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")
                            for folder, _, files in os.walk(tree) for name in files)
        self.assertEqual(java_files, sources.namelist())
        for name in java_files:
            with open(os.path.join(tree, name), "rb") as f:
                self.assertEqual(f.read(), sources.read(name), name)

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

    def test_the_readme_ci_recipe_checks_the_download_and_runs(self):
        project = os.path.join(self.scratch, "project")
        os.makedirs(os.path.join(project, "src", "main", "launcher"))
        shutil.copy(os.path.join(ROOT, "example", "app.ico"),
                    os.path.join(project, "src", "main", "launcher", "app.ico"))
        with open(os.path.join(project, "launcher.cfg"), "w", encoding="utf-8") as f:
            f.write(readme_block("recipe", "config"))
        # The run lines of the job step; each download is the file at hand.
        step = readme_block("recipe", "ci")
        script = re.search(r"run: \|\n((?:    .*\n)+)", step).group(1)
        lines = [line[4:] for line in script.splitlines()]
        downloads = [line for line in lines if line.startswith("curl ")]
        self.assertEqual(2, len(downloads), lines)
        commands = "\n".join(line for line in lines if line not in downloads)
        for download in downloads:
            name = download.split("/")[-1]
            shutil.copy(os.path.join(DIST, name), os.path.join(project, name))
        done = run("bash", "-e", "-c", commands, cwd=project)
        self.assertEqual(0, done.returncode, done.stdout)
        for name in ("using_java.exe", "using_javaw.exe"):
            self.assertTrue(os.path.isfile(os.path.join(project, "build", "launchers", name)))
        # A download that does not match SHA256SUMS stops the job.
        shutil.rmtree(os.path.join(project, "build"))
        shutil.rmtree(os.path.join(project, LINUX))
        with open(os.path.join(project, LINUX + ".tar.gz"), "r+b") as f:
            f.seek(100)
            f.write(b"\xff\x00\xff")
        done = run("bash", "-e", "-c", commands, cwd=project)
        self.assertNotEqual(0, done.returncode, done.stdout)
        self.assertIn(b"FAILED", done.stdout)
        self.assertFalse(os.path.exists(os.path.join(project, "build", "launchers",
                                                     "using_java.exe")))


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tavo-deb-")
        cls.root = os.path.join(cls.scratch, "root")
        extract_deb(cls.root)
        cls.doc = os.path.join(cls.root, "usr", "share", "doc", "tavo")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", os.path.join(DIST, DEB), name).stdout.decode().strip()

    def test_lintian_reports_no_error_and_no_warning(self):
        done = run("lintian", "--fail-on", "error,warning", os.path.join(DIST, DEB))
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertEqual([], re.findall(rb"^[EW]: .*$", done.stdout, re.M), done.stdout)
        # The static binary's override says why.
        with open(os.path.join(self.root, "usr/share/lintian/overrides/tavo")) as f:
            overrides = f.read()
        self.assertRegex(overrides, r"# .*statically.*\n(#.*\n)*tavo: statically-linked-binary ")

    def test_control_fields(self):
        self.assertEqual("", self.field("Depends"))
        self.assertEqual(VERSION, self.field("Version"))
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 5, description)
        # Installed-Size as dpkg-gencontrol counts it: KiB of each file and
        # link rounded up, one for each folder, the root folder included.
        size = 1
        for folder, dirs, files in os.walk(self.root):
            for name in dirs + files:
                status = os.lstat(os.path.join(folder, name))
                if stat.S_ISDIR(status.st_mode):
                    size += 1
                else:
                    size += (status.st_size + 1023) // 1024
        self.assertEqual(str(size), self.field("Installed-Size"))

    def test_copyright_is_machine_readable_and_carries_the_licence(self):
        with open(os.path.join(self.doc, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        paragraph = re.search(r"^Files: \*\nCopyright: .*\nLicense: (.*)\n((?: .*\n)+)",
                              copyright_text, re.M)
        self.assertTrue(paragraph, copyright_text)
        text = "\n".join("" if line == " ." else line[1:]
                         for line in paragraph.group(2).rstrip("\n").split("\n"))
        with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
            licence = f.read()
        self.assertEqual(licence.split("\n", 2)[2].rstrip("\n"), text)
        with open(os.path.join(self.doc, "LICENSE"), encoding="utf-8") as f:
            self.assertEqual(licence, f.read())

    def test_changelog_names_this_version(self):
        with gzip.open(os.path.join(self.doc, "changelog.gz"), "rt", encoding="utf-8") as f:
            first = f.readline()
        self.assertEqual("tavo (%s) unstable; urgency=medium\n" % VERSION, first)

    def test_man_tavo_shows_usage_every_key_exit_codes_files_and_examples(self):
        done = subprocess.run(["man", "--warnings", "-M", os.path.join(self.root, "usr/share/man"),
                               "tavo"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat",
                                       LC_ALL="C.UTF-8"), timeout=60)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(b"", done.stderr)
        page = re.sub(r".\x08", "", done.stdout.decode("utf-8"))
        for heading in ("SYNOPSIS", "OPTIONS", "CONFIGURATION", "EXIT STATUS", "FILES",
                        "EXAMPLES"):
            self.assertRegex(page, r"(?m)^%s$" % heading)
        self.assertIn("tavo [-help] [-cfg configfile]", page)
        keys = re.findall(r"^\| `(\w+)` \| (?:yes|no) \|", readme(), re.M)
        self.assertGreater(len(keys), 10)
        for key in keys:
            self.assertRegex(page, r"(?m)^       %s\b" % key, key)

    def test_tavo_on_the_path_finds_its_template(self):
        link = os.path.join(self.root, "usr", "bin", "tavo")
        self.assertEqual("../lib/tavo/tavo", os.readlink(link))
        for part in ("usr/lib/tavo/tavo", "usr/lib/tavo/system/exe_template.exe",
                     "usr/share/doc/tavo/example/app.cfg", "usr/share/doc/tavo/THIRD-PARTY-NOTICES"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, part)), part)

    def test_the_readme_deb_quick_start_runs_as_written(self):
        # The package's files are in a scratch root here instead of /.
        commands = readme_block("quick start", "deb").replace(
            "/usr/share/doc/tavo", os.path.join(self.root, "usr/share/doc/tavo"))
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home,
                   PATH=os.path.join(self.root, "usr", "bin") + os.pathsep + os.environ["PATH"])
        done = run("bash", "-e", "-c", commands, cwd=home, env=env)
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertIn(b"Files generated.", done.stdout)
        found = [os.path.join(folder, name) for folder, _, files in os.walk(home)
                 for name in files if name.endswith(".exe")]
        self.assertEqual(["using_java.exe", "using_javaw.exe"],
                         sorted(os.path.basename(path) for path in found))


@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "chroot needs root")
class WithoutProcTest(unittest.TestCase):
    """The static tool in a root of its own, where no /proc is mounted."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tavo-chroot-")
        extract_deb(cls.root)
        os.makedirs(os.path.join(cls.root, "work", "out"))
        shutil.copy(os.path.join(ROOT, "example", "app.cfg"), os.path.join(cls.root, "work"))
        shutil.copy(os.path.join(ROOT, "example", "app.ico"), os.path.join(cls.root, "work"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def start(self, argv, by_descriptor):
        """Runs tavo in the root, started by its path argv[0] or, by_descriptor,
        from an open file (the system then knows no path of it)."""
        descriptor = os.open(os.path.join(self.root, "usr/lib/tavo/tavo"), os.O_RDONLY)
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.chroot(self.root)
                os.chdir("/work")
                os.dup2(write_end, 1)
                os.dup2(write_end, 2)
                env = {"PATH": "/usr/bin"}
                if by_descriptor:
                    os.execve(descriptor, argv, env)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(99)
        os.close(write_end)
        os.close(descriptor)
        output = b""
        while True:
            chunk = os.read(read_end, 65536)
            if not chunk:
                break
            output += chunk
        os.close(read_end)
        _, status = os.waitpid(pid, 0)
        return os.waitstatus_to_exitcode(status), output.decode("utf-8", "replace")

    def test_tavo_finds_its_folder_from_the_path_it_was_started_by(self):
        self.assertFalse(os.path.exists(os.path.join(self.root, "proc", "self")))
        cases = [
            (["/usr/bin/tavo"], False),          # absolute, through the link
            (["tavo"], False),                   # found on PATH
            (["../usr/lib/tavo/tavo"], False),   # relative to the working directory
            (["tavo"], True),                    # no path known: argv[0] on PATH
        ]
        for argv, by_descriptor in cases:
            for name in ("using_java.exe", "using_javaw.exe"):
                path = os.path.join(self.root, "work", "out", name)
                if os.path.exists(path):
                    os.remove(path)
            code, output = self.start(argv + ["-cfg", "app.cfg"], by_descriptor)
            self.assertEqual((0, True), (code, "Files generated." in output), (argv, output))
            self.assertTrue(os.path.isfile(os.path.join(self.root, "work", "out",
                                                        "using_javaw.exe")), argv)

    def test_without_any_path_tavo_says_what_to_do(self):
        code, output = self.start(["no-such-tavo", "-cfg", "app.cfg"], True)
        self.assertEqual(255, code, output)
        self.assertIn("Could not get the module filename for the current process: ", output)
        self.assertIn("Mount /proc (mount -t proc proc /proc), or start tavo by a path to it",
                      output)


class ReproducibleTest(unittest.TestCase):
    """The packages depend on nothing but their files and SOURCE_DATE_EPOCH:
    repacked from two differently made trees (other paths, file order, times,
    modes and owner), each comes out byte for byte as released."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tavo-repack-")
        self.epoch = expected_epoch()

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def scramble(self, tree, variant):
        """Gives the files of tree other times, modes and owners."""
        for folder, dirs, files in os.walk(tree):
            for name in dirs + files:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                stamp = time.time() - 1000 * variant
                os.utime(path, (stamp, stamp))
                mode = os.stat(path).st_mode
                os.chmod(path, (mode | stat.S_IWGRP) if variant else (mode & ~stat.S_IROTH))
                if variant and os.geteuid() == 0:
                    os.chown(path, 65534, 65534)

    def copy_reversed(self, source, target):
        """target: a copy of source, written in reverse order of names."""
        os.makedirs(target)
        for name in sorted(os.listdir(source), reverse=True):
            path = os.path.join(source, name)
            if os.path.islink(path):
                os.symlink(os.readlink(path), os.path.join(target, name))
            elif os.path.isdir(path):
                self.copy_reversed(path, os.path.join(target, name))
            else:
                shutil.copyfile(path, os.path.join(target, name))
                shutil.copymode(path, os.path.join(target, name))

    def repack(self, kind, unpacked):
        outputs = []
        for variant, prefix in enumerate(("a", "a-much-longer-path/b")):
            tree = os.path.join(self.scratch, kind, prefix, "tree")
            self.copy_reversed(unpacked, tree)
            self.scramble(tree, variant)
            output = os.path.join(self.scratch, "%d.%s" % (variant, kind))
            done = run(sys.executable, PACK, "tree", "--format", kind, "--tree", tree,
                       "--output", output, env=dict(os.environ, SOURCE_DATE_EPOCH=str(self.epoch)))
            self.assertEqual(0, done.returncode, done.stdout)
            with open(output, "rb") as f:
                outputs.append(f.read())
        return outputs

    def released(self, name):
        with open(os.path.join(DIST, name), "rb") as f:
            return f.read()

    def test_archive_entries_are_sorted_owned_by_root_and_dated_at_the_epoch(self):
        with tarfile.open(os.path.join(DIST, LINUX + ".tar.gz")) as archive:
            members = archive.getmembers()
        names = [member.name for member in members]
        self.assertEqual(sorted(names), names)
        for member in members:
            self.assertEqual((0, 0, "root", "root", self.epoch),
                             (member.uid, member.gid, member.uname, member.gname, member.mtime),
                             member.name)
        header = self.released(LINUX + ".tar.gz")[:10]
        self.assertEqual(b"\x1f\x8b\x08", header[:3])
        self.assertEqual(0, header[3] & 0x08, "a file name in the gzip header")
        self.assertEqual(b"\0\0\0\0", header[4:8], "a time in the gzip header")
        with zipfile.ZipFile(os.path.join(DIST, WINDOWS + ".zip")) as archive:
            infos = archive.infolist()
        names = [info.filename for info in infos]
        self.assertEqual(sorted(names), names)
        # A zip keeps times to two seconds.
        when = time.gmtime(max(self.epoch, 315532800) // 2 * 2)[:6]
        for info in infos:
            self.assertEqual((when, b""), (info.date_time, info.extra), info.filename)

    def test_debian_package_members_and_files_are_dated_at_the_epoch_and_owned_by_root(self):
        listing = run("ar", "tv", os.path.join(DIST, DEB),
                      env=dict(os.environ, TZ="UTC")).stdout.decode()
        self.assertEqual(3, len(listing.splitlines()), listing)
        for line in listing.splitlines():
            self.assertTrue(line.startswith("rw-r--r-- 0/0"), line)
        stamp = time.strftime("%b %e %H:%M %Y", time.gmtime(self.epoch))
        self.assertEqual(3, listing.count(stamp), (stamp, listing))
        contents = run("dpkg-deb", "--fsys-tarfile", os.path.join(DIST, DEB)).stdout
        with tarfile.open(fileobj=io.BytesIO(contents)) as archive:
            for member in archive.getmembers():
                self.assertEqual((0, 0, "root", "root", self.epoch),
                                 (member.uid, member.gid, member.uname, member.gname,
                                  member.mtime), member.name)

    def test_archives_repacked_from_other_trees_are_the_same_bytes(self):
        for name, kind in ((LINUX + ".tar.gz", "tgz"), (WINDOWS + ".zip", "zip")):
            unpacked = os.path.join(self.scratch, "unpacked-" + kind)
            if kind == "tgz":
                with tarfile.open(os.path.join(DIST, name)) as archive:
                    archive.extractall(unpacked)
            else:
                with zipfile.ZipFile(os.path.join(DIST, name)) as archive:
                    archive.extractall(unpacked)
                os.chmod(os.path.join(unpacked, WINDOWS, "tavo.exe"), 0o755)
            first, second = self.repack(kind, unpacked)
            self.assertTrue(first == second == self.released(name), name)

    def test_debian_package_repacked_from_other_trees_is_the_same_bytes(self):
        unpacked = os.path.join(self.scratch, "unpacked-deb")
        done = run("dpkg-deb", "-R", os.path.join(DIST, DEB), unpacked)
        self.assertEqual(0, done.returncode, done.stdout)
        first, second = self.repack("deb", unpacked)
        self.assertTrue(first == second == self.released(DEB))


if __name__ == "__main__":
    unittest.main(verbosity=2)
