"""End-to-end tests of what tavo does when something else goes wrong: the old
launchers survive every failure byte for byte, no temporary file stays, the
template is never written, templates that cannot work are refused, and names
outside ASCII work on both builds.

Settings as for test_tavo.py, and:
  FAKE_JAVA   (Windows build) a program that can be kept running, for a
              launcher that is in use
  HOLD_FILE   (Windows build) a program that holds a file open as another
              program can (see tests/e2e/hold_file.cpp)
"""
import fcntl
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_tavo import (EXIT_FAILURE, ICON, RUNNER, TEMPLATE, WINDOWS, Scratch,  # noqa: E402
                       on_stdout, shown, windows_path)

REAL_TEMPLATE = os.environ.get("LAUNCHER_TEMPLATE")
FAKE_JAVA = os.environ.get("FAKE_JAVA")
HOLD_FILE = os.environ.get("HOLD_FILE")
NAMES = ("using_java.exe", "using_javaw.exe")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(directory):
    """Every name under directory with what it is and its bytes' digest."""
    found = {}
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, directory)
            if os.path.islink(path):
                found[relative] = "link to " + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = "folder"
            else:
                found[relative] = digest(path)
    return found


class BadDayCase(unittest.TestCase):
    def setUp(self):
        template = TEMPLATE
        if REAL_TEMPLATE:
            with open(REAL_TEMPLATE, "rb") as f:
                template = f.read()
        self.template = template
        self.scratch = Scratch(template=template)
        self.template_path = os.path.join(self.scratch.tool_dir, "system", "exe_template.exe")
        self.out = os.path.join(self.scratch.work, "out")
        os.makedirs(self.out)

    def tearDown(self):
        self.scratch.close()

    def configure(self, text, name="app.cfg"):
        self.scratch.write(name, text.encode("utf-8"))

    def generate(self, *args):
        code, out, err = self.scratch.run(*(args or ("-cfg", "app.cfg")))
        return code, out.encode("latin-1").decode("utf-8"), err

    def old_launchers(self):
        """Launchers of an earlier run, as a user has them."""
        self.configure("commandline=-jar old.jar\noutputdir=out\n")
        code, out, _ = self.generate()
        self.assertEqual(0, code, out)

    def expect_refused(self, pattern, before):
        code, out, _ = self.generate()
        self.assertEqual(EXIT_FAILURE, code, out)
        self.assertRegex(out, re.compile(on_stdout(pattern), re.DOTALL))
        self.assertNotIn("Files generated.", out)
        self.assertEqual(before, tree(self.scratch.root), "files changed:\n" + out)


class BadDayTest(BadDayCase):
    """Each failure leaves every file as it was."""

    def test_a_launcher_that_cannot_be_written(self):
        for name, settings in (("using_javaw.exe", ""), ("using_service.exe", "service=App\n")):
            with self.subTest(name=name):
                self.old_launchers()
                target = os.path.join(self.out, name)
                if os.path.exists(target):
                    os.remove(target)
                os.makedirs(target)
                self.configure("commandline=-jar new.jar\noutputdir=out\n" + settings)
                before = tree(self.scratch.root)
                self.expect_refused(
                    re.escape("Could not write the file: something other than a file stands at "
                              "its name (a folder?). Nothing was written.\nFilename: '" +
                              shown("out\\" + name) + "'"), before)
                os.rmdir(target)

    def test_a_missing_output_folder(self):
        self.configure("commandline=-jar new.jar\noutputdir=missing\n")
        before = tree(self.scratch.root)
        self.expect_refused(
            re.escape("An error occured when trying to open the file for writing.\n"
                      "Filename: '" + shown("missing\\using_java.exe") + "'") +
            ".*No file was changed\\.\n$", before)

    def test_a_link_to_the_template_is_replaced_and_the_template_untouched(self):
        self.old_launchers()
        target = os.path.join(self.out, "using_javaw.exe")
        os.remove(target)
        os.symlink(self.template_path, target)
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        before = tree(self.scratch.root)
        code, out, _ = self.generate()
        with open(self.template_path, "rb") as f:
            self.assertEqual(self.template, f.read())
        if WINDOWS and code != 0:
            # Wine follows a Unix link to the template, which tavo holds
            # open: the move is refused, and the set is put back.
            self.assertIn("Could not move the new file into place.", out)
            self.assertEqual(before, tree(self.scratch.root))
            return
        self.assertEqual(0, code, out)
        self.assertFalse(os.path.islink(target))
        with open(target, "rb") as f:
            self.assertIn(b"javaw.exe -jar new.jar\0", f.read())
        self.assertEqual(sorted(NAMES), sorted(os.listdir(self.out)))

    def small_disk(self, launcher_size):
        """A tmpfs with room for one launcher of launcher_size bytes and
        part of the second, unmounted after the test."""
        mount = os.path.join(self.scratch.root, "small")
        os.makedirs(mount)
        size = launcher_size * 3 // 2 // 1024 + 4
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size, "tmpfs",
                                  mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here (needs root)")
        self.addCleanup(subprocess.run, ["umount", mount])
        return mount

    def expect_disk_full(self, mount, configuration, failing="[^']+"):
        """Old launchers on the disk (one fits, with room for the temporary
        file of nothing else) survive configuration, and no temporary file
        stays; the message names a file that matches failing."""
        for name in os.listdir(mount):
            os.remove(os.path.join(mount, name))
        with open(os.path.join(mount, "using_java.exe"), "wb") as f:
            f.write(b"old console launcher")
        with open(os.path.join(mount, "using_javaw.exe"), "wb") as f:
            f.write(b"old windowless launcher")
        self.configure(configuration)
        before = tree(self.scratch.root)
        self.expect_refused(
            "An error occured when trying to write the file\\.\nFilename: '" + failing + "'\n.*"
            "System error message: (No space left on device|There is not enough space on "
            "the disk\\.|Disk full\\.)\r?\n.*No file was changed\\.\n$", before)

    @unittest.skipUnless(REAL_TEMPLATE, "a disk too small for two needs a template of some size")
    def test_a_full_disk(self):
        mount = self.small_disk(len(self.template))
        self.configure("commandline=-jar old.jar\noutputdir=../small\n")
        code, out, _ = self.generate()
        self.assertEqual(EXIT_FAILURE, code, "the disk is too small for two: " + out)
        self.expect_disk_full(mount, "commandline=-jar new.jar\noutputdir=../small\n")

    @unittest.skipUnless(REAL_TEMPLATE, "a disk too small for three needs a template of some size")
    def test_a_full_disk_for_the_service_launcher(self):
        # Room for the two usual launchers and part of the third: the two
        # written already go with it.
        mount = self.small_disk(len(self.template) * 5 // 3)
        self.expect_disk_full(mount, "commandline=-jar new.jar\noutputdir=../small\nservice=App\n",
                              failing="[^']*using_service\\.exe")

    @unittest.skipUnless(REAL_TEMPLATE, "a jar goes only into a launcher template")
    def test_a_full_disk_with_a_jar(self):
        # A jar of incompressible bytes, which the launchers carry.
        jar = os.path.join(self.scratch.work, "app.jar")
        with zipfile.ZipFile(jar, "w") as archive:
            archive.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"
                                                     "Main-Class: com.example.Main\r\n\r\n")
            archive.writestr("com/example/Main.class", os.urandom(200 * 1024))
        mount = self.small_disk(len(self.template) + os.path.getsize(jar))
        self.expect_disk_full(mount, "commandline=-jar \"%EXEPATH%\"\noutputdir=../small\n"
                                     "jar=app.jar\n")

    @unittest.skipUnless(WINDOWS and FAKE_JAVA, "only Windows keeps a running program's file")
    def test_a_running_launcher(self):
        self.old_launchers()
        running = os.path.join(self.out, "using_javaw.exe")
        shutil.copy2(FAKE_JAVA, running)
        record = os.path.join(self.scratch.root, "started.json")
        env = dict(os.environ, FAKE_JAVA_SLEEP="60000",
                   FAKE_JAVA_RECORD="Z:" + record.replace("/", "\\"))
        process = subprocess.Popen([RUNNER, running], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 60
            while not os.path.exists(record) and time.time() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(record), "the stand-in did not start")
            os.remove(record)
            self.configure("commandline=-jar new.jar\noutputdir=out\n")
            before = tree(self.scratch.root)
            self.expect_refused(IN_USE, before)
        finally:
            signal_program(process, signal.SIGKILL)
            process.wait()

    @unittest.skipUnless(WINDOWS and HOLD_FILE, "only Windows keeps a file from being deleted")
    def test_a_launcher_held_without_delete_sharing(self):
        self.old_launchers()
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        with Holder(self, "nodelete", os.path.join(self.out, "using_javaw.exe")):
            before = tree(self.scratch.root)
            self.expect_refused(IN_USE, before)

    @unittest.skipIf(WINDOWS, "Unix permissions; under Wine every folder is searchable")
    def test_an_output_folder_that_cannot_be_searched(self):
        self.old_launchers()
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        # As root, permissions hold only for another user: nobody runs tavo.
        prefix = []
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if not setpriv:
                self.skipTest("running as root without setpriv to run tavo as another user")
            prefix = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
        for root, dirs, files in os.walk(self.scratch.root):
            os.chmod(root, 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o755)
        cases = [
            # Listed but not searched: the launchers cannot be looked at.
            (0o644, re.escape("Could not write the file: permission denied; the folder it goes "
                              "into cannot be searched. Nothing was written.\nFilename: '" +
                              shown("out\\using_java.exe") + "'")),
            # Not even opened.
            (0o000, re.escape("Could not lock the output folder against other runs of tavo: "
                              "permission denied. Nothing was written.\nFilename: 'out'")),
        ]
        for mode, sentence in cases:
            with self.subTest(mode=oct(mode)):
                os.chmod(self.out, 0o755)
                before = tree(self.scratch.root)
                os.chmod(self.out, mode)
                try:
                    done = subprocess.run(prefix + [self.scratch.tool, "-cfg", "app.cfg"],
                                          cwd=self.scratch.work, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          timeout=120)
                finally:
                    os.chmod(self.out, 0o755)
                out = done.stdout.decode("utf-8")
                self.assertEqual(EXIT_FAILURE, done.returncode, out)
                self.assertRegex(out, re.compile(
                    sentence + ".*\nSystem error message: Permission denied\n", re.DOTALL))
                self.assertEqual(before, tree(self.scratch.root))


IN_USE = re.escape(
    "Could not replace the file: it is in use, probably because the application is running, "
    "or another program (a virus scanner, say) holds it open. Close it and run tavo again. "
    "Nothing was written.\nFilename: '" + shown("out\\using_javaw.exe") + "'")


def wait_for(condition, what, seconds=60):
    deadline = time.time() + seconds
    while not condition():
        if time.time() > deadline:
            raise AssertionError("gave up waiting: " + what)
        time.sleep(0.005)


def program_pid(process):
    """The pid of the program a Popen started: under a runner (which runs
    Wine as a child of timeout) that of the runner's child, which is the
    Windows program itself."""
    if not RUNNER:
        return process.pid

    def child():
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[1]) == process.pid:
                return int(entry)
        return None
    wait_for(lambda: child() is not None or process.poll() is not None, "the program to start")
    return child() or process.pid


def signal_program(process, sent):
    try:
        os.kill(program_pid(process), sent)
    except ProcessLookupError:
        pass


class Holder:
    """HOLD_FILE holding a file (mode nodelete or lock) while the with-block
    runs; killed outright after it."""

    def __init__(self, case, mode, path):
        self.case = case
        self.mode = mode
        self.path = path
        self.ready = os.path.join(case.scratch.root, "held")

    def __enter__(self):
        self.process = subprocess.Popen(
            [RUNNER, HOLD_FILE, self.mode, windows_path(self.path), windows_path(self.ready)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(self.ready) or self.process.poll() is not None,
                 "the holder to start")
        self.case.assertIsNone(self.process.poll(), "the holder could not open " + self.path)
        os.remove(self.ready)
        return self

    def kill(self):
        signal_program(self.process, signal.SIGKILL)
        self.process.wait()

    def __exit__(self, *error):
        self.kill()


class ConcurrentRunTest(BadDayCase):
    """A run waits a few seconds for another that writes into the same
    folder, then gives up without writing; the lock leaves no file and dies
    with its holder."""

    def hold_lock(self):
        if not WINDOWS:
            return FlockHolder(self.out)
        if not HOLD_FILE:
            self.skipTest("no HOLD_FILE program to hold the lock")
        return Holder(self, "lock", os.path.join(self.out, ".tavo.lock"))

    def test_a_second_run_waits_then_gives_up(self):
        self.old_launchers()
        self.assertEqual(sorted(NAMES), sorted(os.listdir(self.out)))
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        with self.hold_lock() as holder:
            before = tree(self.scratch.root)
            self.expect_refused(re.escape(
                "Another run of tavo is writing into out; waiting for it.\n"
                "Another run of tavo is writing into the output folder out and did not finish "
                "within 5 seconds. Run tavo again when it is done. Nothing was written.\n") +
                "$", before)
            if WINDOWS:
                # Killed outright, the holder leaves no lock behind.
                holder.kill()
                wait_for(lambda: not os.path.exists(os.path.join(self.out, ".tavo.lock")),
                         "the lock file to go with its holder")
        code, out, _ = self.generate()
        self.assertEqual(0, code, out)
        self.assertEqual(sorted(NAMES), sorted(os.listdir(self.out)))


class FlockHolder:
    """The lock a run of tavo on Linux holds: flock on the folder."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        self.fd = os.open(self.folder, os.O_RDONLY)
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        return self

    def __exit__(self, *error):
        os.close(self.fd)


class InterruptedRunTest(BadDayCase):
    """A run interrupted while it writes removes its new files; what a run
    killed outright left is put right by the next one."""

    @classmethod
    def setUpClass(cls):
        cls.jars = tempfile.mkdtemp(prefix="tavo-big-jar-")
        cls.jar = os.path.join(cls.jars, "big.jar")
        with zipfile.ZipFile(cls.jar, "w", zipfile.ZIP_STORED) as jar:
            jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"
                         "Main-Class: com.example.Main\n")
            # Big enough that writing it twice takes a while.
            with jar.open("big.bin", "w", force_zip64=True) as entry:
                chunk = b"\x5a" * (1 << 20)
                for _ in range(256):
                    entry.write(chunk)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.jars, ignore_errors=True)

    def setUp(self):
        super().setUp()
        if not REAL_TEMPLATE:
            self.skipTest("a jar goes only into the launcher template")
        self.old_launchers()
        self.configure("commandline=-jar \"%%EXEPATH%%\"\noutputdir=out\njar=%s\n" %
                       windows_path(self.jar))

    def stopped_while_writing(self):
        """A run started and stopped (SIGSTOP) while its new files are being
        written."""
        command = ([RUNNER] if RUNNER else []) + [self.scratch.tool, "-cfg", "app.cfg"]
        process = subprocess.Popen(command, cwd=self.scratch.work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (
            signal_program(process, signal.SIGKILL), process.communicate()))

        def writing():
            return any(name.endswith(".new") for name in os.listdir(self.out))
        wait_for(lambda: writing() or process.poll() is not None, "the run to start writing")
        signal_program(process, signal.SIGSTOP)
        self.assertIsNone(process.poll(), "the run ended before it could be stopped")
        self.assertTrue(writing(), "stopped after the new files were in place")
        return process

    def test_an_interrupt_while_writing_removes_the_new_files(self):
        # Under Wine, SIGINT is Ctrl+C for the program; SIGTERM and SIGHUP
        # end it at once, as TerminateProcess would.
        signals = (signal.SIGINT,) if WINDOWS else (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
        before = tree(self.out)
        for sent in signals:
            with self.subTest(signal=sent.name):
                process = self.stopped_while_writing()
                signal_program(process, sent)
                signal_program(process, signal.SIGCONT)
                out, _ = process.communicate(timeout=120)
                self.assertNotEqual(0, process.returncode)
                if not WINDOWS:
                    self.assertEqual(128 + sent, process.returncode)
                self.assertNotIn(b"Files generated.", out)
                self.assertEqual(before, tree(self.out))

    def test_what_a_killed_run_left_is_put_right_by_the_next(self):
        before = tree(self.out)
        process = self.stopped_while_writing()
        signal_program(process, signal.SIGKILL)
        process.communicate()
        left = sorted(set(os.listdir(self.out)) - set(NAMES))
        self.assertTrue(left and all(re.fullmatch(r"using_javaw?\.exe\.tavo-\d+\.new", name)
                                     for name in left), left)
        self.assertEqual(before, {name: h for name, h in tree(self.out).items() if name in NAMES})
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        code, out, _ = self.generate()
        self.assertEqual(0, code, out)
        lines = out.replace("\r\n", "\n").split("\n")
        self.assertRegex(lines[3], r"^An earlier run of tavo \(process \d+\) was cut off before "
                         r"its files were all in place: they are put back as they were\.$")
        self.assertEqual(["  removed " + shown("out\\" + name) for name in left],
                         lines[4:4 + len(left)])
        self.assertEqual(["Files generated.", ""], lines[4 + len(left):])
        self.assertEqual(sorted(NAMES), sorted(os.listdir(self.out)))


class LeftoversTest(BadDayCase):
    """What a run killed outright at each step left, made by hand: the next
    run says what it put right and leaves the two launchers alone."""

    def test_each_state_is_put_right_and_said(self):
        self.old_launchers()
        old = {}
        for name in NAMES:
            with open(os.path.join(self.out, name), "rb") as f:
                old[name] = f.read()
        java, javaw = ("out\\" + name for name in NAMES)
        cut_before = ("An earlier run of tavo (process 4242) was cut off before its files were "
                      "all in place: they are put back as they were.\n")
        cut_after = ("An earlier run of tavo (process 4242) was cut off after its files were "
                     "all in place: they stay.\n")

        def removed(name, what):
            return "  removed " + shown(name) + ".tavo-4242." + what + "\n"

        def put_back(name):
            return "  put back %s from %s.tavo-4242.old\n" % (shown(name), shown(name))

        # name -> "old" (the old launcher's bytes), "new" (other bytes) or
        # "link" (a hard link of the launcher at the name); a missing name
        # is removed.
        cases = [
            ("killed writing", {"using_java.exe.tavo-4242.new": "new"},
             cut_before + removed(java, "new")),
            ("killed keeping the first old launcher",
             {"using_java.exe.tavo-4242.old": "link", "using_java.exe.tavo-4242.new": "new",
              "using_javaw.exe.tavo-4242.new": "new"},
             cut_before + removed(java, "old") + removed(java, "new") + removed(javaw, "new")),
            ("killed between the moves, no hard links",
             {"using_java.exe": "new", "using_java.exe.tavo-4242.old": "old",
              "using_javaw.exe": None, "using_javaw.exe.tavo-4242.old": "old",
              "using_javaw.exe.tavo-4242.new": "new"},
             cut_before + put_back(java) + put_back(javaw) + removed(javaw, "new")),
            ("killed after both moves",
             {"using_java.exe": "new", "using_javaw.exe": "new",
              "using_java.exe.tavo-4242.old": "old", "using_javaw.exe.tavo-4242.old": "old"},
             cut_after + removed(java, "old") + removed(javaw, "old")),
        ]
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        for what, layout, said in cases:
            with self.subTest(state=what):
                for name in NAMES:
                    with open(os.path.join(self.out, name), "wb") as f:
                        f.write(old[name])
                for name, kind in layout.items():
                    path = os.path.join(self.out, name)
                    base = os.path.join(self.out, name.split(".tavo-")[0])
                    if kind is None:
                        os.remove(path)
                    elif kind == "link":
                        os.link(base, path)
                    else:
                        with open(path, "wb") as f:
                            f.write(old[os.path.basename(base)] if kind == "old" else b"new")
                code, out, _ = self.generate()
                self.assertEqual(0, code, out)
                self.assertIn(on_stdout("\n" + said + "Files generated.\n"), out)
                self.assertEqual(sorted(NAMES), sorted(os.listdir(self.out)))


class BadTemplateTest(BadDayCase):
    """Templates that cannot give working launchers are refused before
    anything is written."""

    def put_template(self, data):
        with open(self.template_path, "wb") as f:
            f.write(data)

    @unittest.skipUnless(REAL_TEMPLATE, "no launcher template was built")
    def test_cut_short_and_earlier_launchers_are_refused(self):
        self.old_launchers()
        with open(os.path.join(self.out, "using_java.exe"), "rb") as f:
            earlier = f.read()
        # NumberOfSections 0xFFFF: a section table of 2.6 MB.
        pe = struct.unpack_from("<I", self.template, 0x3C)[0]
        sections = bytearray(self.template)
        struct.pack_into("<H", sections, pe + 6, 0xFFFF)
        table = pe + 24 + struct.unpack_from("<H", self.template, pe + 20)[0]
        cases = [
            ("0xFFFF sections", bytes(sections),
             re.escape("is damaged, Windows would not load its launchers: its section table "
                       "(65535 entries of 40 bytes from byte %d) runs past its end (%d bytes)." %
                       (table, len(self.template)))),
            ("cut short", self.template[:len(self.template) - 1000],
             "is cut short: its section \\d+ of \\d+ ends at byte \\d+, but the file holds "
             "%d bytes\\." % (len(self.template) - 1000)),
            ("an earlier launcher", earlier,
             re.escape("is a launcher that tavo made, not the template: its command room "
                       "holds a launch command already. Use the exe_template.exe that came "
                       "with tavo.")),
        ]
        self.configure("commandline=-jar new.jar\noutputdir=out\n")
        for what, data, why in cases:
            with self.subTest(template=what):
                self.put_template(data)
                before = tree(self.scratch.root)
                self.expect_refused(
                    "^[^\n]*\n[^\n]*\n[^\n]*\n" + re.escape(
                        "The launcher template " + self.scratch.template_path_shown() + " ") +
                    why + re.escape(" No launcher was written.") + "\n$", before)

    @unittest.skipUnless(REAL_TEMPLATE and shutil.which("osslsigncode") and
                         shutil.which("openssl"), "needs the template, osslsigncode and openssl")
    def test_a_signed_template_gives_the_unsigned_launchers(self):
        self.configure("commandline=-jar app.jar\noutputdir=out\nproduct=Signed\n")
        self.assertEqual(0, self.generate()[0])
        unsigned = {name: digest(os.path.join(self.out, name)) for name in NAMES}
        key = os.path.join(self.scratch.root, "key.pem")
        cert = os.path.join(self.scratch.root, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                        "/CN=tavo test", "-days", "2", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        signed = os.path.join(self.scratch.root, "signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in",
                        self.template_path, "-out", signed], check=True,
                       stdout=subprocess.DEVNULL)
        with open(signed, "rb") as f:
            self.put_template(f.read())
        for plain in (True, False):
            with self.subTest(branded=not plain):
                self.configure("commandline=-jar app.jar\noutputdir=out\n" +
                               ("" if plain else "product=Signed\n"))
                code, out, _ = self.generate()
                self.assertEqual(0, code, out)
                if not plain:
                    self.assertEqual(unsigned, {name: digest(os.path.join(self.out, name))
                                                for name in NAMES})
                for name in NAMES:
                    launcher = os.path.join(self.out, name)
                    resigned = launcher + ".signed"
                    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in",
                                    launcher, "-out", resigned], check=True,
                                   stdout=subprocess.DEVNULL)
                    verified = subprocess.run(
                        ["osslsigncode", "verify", "-CAfile", cert, "-in", resigned],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                    self.assertNotIn(b"MISMATCH", verified.stdout, name)
                    self.assertIn(b"Signature verification: ok", verified.stdout, name)
                    os.remove(resigned)


class NamesOutsideAsciiTest(unittest.TestCase):
    """A tool unpacked under a user's folder with CJK and accented letters, a
    configuration, output folder and icon of such names: the same launchers
    as from plain names."""

    def run_in(self, folder, config, output, icon):
        template = TEMPLATE
        if REAL_TEMPLATE:
            with open(REAL_TEMPLATE, "rb") as f:
                template = f.read()
        scratch = Scratch(template=template)
        try:
            tool = os.path.join(scratch.root, folder)
            shutil.move(scratch.tool_dir, tool)
            scratch.tool_dir = tool
            scratch.tool = os.path.join(tool, os.path.basename(scratch.tool))
            os.makedirs(os.path.join(scratch.work, output))
            icon_line = ""
            if REAL_TEMPLATE:
                shutil.copy(ICON, os.path.join(scratch.work, icon))
                icon_line = "icon=%s\nproduct=Caf\u00e9\n" % icon
            with open(os.path.join(scratch.work, config), "wb") as f:
                f.write(("commandline=-jar app.jar\noutputdir=%s\n%s" % (output, icon_line))
                        .encode("utf-8"))
            code, out, _ = scratch.run("-cfg", config)
            self.assertEqual(0, code, out.encode("latin-1").decode("utf-8", "replace"))
            return {name: digest(os.path.join(scratch.work, output, name)) for name in NAMES}
        finally:
            scratch.close()

    def test_the_same_launchers_from_names_outside_ascii(self):
        plain = self.run_in("tool", "app.cfg", "out", "app.ico")
        other = self.run_in("Users_\u7530\u4e2d_Downloads_tavo-\u00e9", "\u65e5\u672c.cfg",
                            "Ausgabe_\u00fc", "\u00cdcono.ico")
        self.assertEqual(plain, other)

    def test_a_message_shows_the_name_as_given(self):
        scratch = Scratch()
        try:
            code, out, _ = scratch.run("-cfg", "\u65e5\u672c_missing.cfg")
            self.assertEqual(EXIT_FAILURE, code)
            self.assertIn("Filename: '\u65e5\u672c_missing.cfg'",
                          out.encode("latin-1").decode("utf-8"))
            self.assertIn(windows_path(scratch.work), out.encode("latin-1").decode("utf-8"))
        finally:
            scratch.close()


if __name__ == "__main__":
    unittest.main()
