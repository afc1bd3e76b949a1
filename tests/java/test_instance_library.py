"""tavo-instance.jar with a real Java: a FIFO stands in for the launcher's
pipe, fed with messages in the format of src/products/InstanceMessageFormat.h
(its names and sizes are read from there), and ListenAndPrint.java prints
what the library hands its listener and how Java ends on a stop.

Settings come from the environment (CTest sets them):
  TAVO_INSTANCE_JAR  the built jar
  JAVA, JAVAC        the JDK's programs (javap is taken from javac's folder)
"""
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
JAR = os.environ["TAVO_INSTANCE_JAR"]
JAVA = os.environ.get("JAVA", "java")
JAVAC = os.environ.get("JAVAC", "javac")


def format_facts():
    with open(os.path.join(ROOT, "src", "products", "InstanceMessageFormat.h")) as f:
        header = f.read()
    variable = re.search(r'constexpr char pipeVariable\[\] = "(\w+)";', header).group(1)
    factors = re.search(r"constexpr size_t maxMessage = ([\d *]+);", header).group(1)
    largest = 1
    for factor in factors.split("*"):
        largest *= int(factor)
    start = int(re.search(r"forwardedStart = (\d+),", header).group(1))
    stop = int(re.search(r"stop = (\d+),", header).group(1))
    return variable, largest, start, stop


VARIABLE, MAX_MESSAGE, FORWARDED_START, STOP = format_facts()


def frame(kind, body=b""):
    return struct.pack("<I", 1 + len(body)) + bytes([kind]) + body


def start(directory, *arguments):
    """A forwarded start's message."""
    return frame(FORWARDED_START, b"".join(field.encode() + b"\0"
                                           for field in (directory,) + arguments))


def received(directory, *arguments):
    """What the listener gets for start(directory, *arguments)."""
    return {"thread": "tavo-instance", "daemon": True, "directory": directory,
            "arguments": list(arguments), "unmodifiable": True}


# What ListenAndPrint's shutdown hook prints when the library's stop ended
# Java, and when something else did.
STOPPED = "hook: stop thread, daemon: false, in System.exit: true"
NOT_STOPPED = "hook: no stop thread"
# ListenAndPrint's exit code when the library's thread ended without a stop.
NO_STOP_EXIT = 3


class InstanceLibraryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.classes = tempfile.mkdtemp(prefix="tavo-listen-")
        done = subprocess.run([JAVAC, "-cp", JAR, "-d", cls.classes,
                               os.path.join(HERE, "ListenAndPrint.java")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        assert done.returncode == 0, done.stdout

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.classes, ignore_errors=True)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tavo-pipe-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_java(self, pipe, data=None, late=False, calls=None):
        """Runs ListenAndPrint with the variable set to pipe (None: not set),
        data written to it once Java opened it; its exit code, output lines
        and errors. late: the FIFO pipe is made only a second after Java
        started. calls: the calls it makes in its second form ("exitOnStop,
        listen"), data then written once they returned."""
        env = dict(os.environ)
        env.pop(VARIABLE, None)
        if pipe is not None:
            env[VARIABLE] = pipe
        arguments, ready = [], None
        if calls is not None:
            ready = os.path.join(tempfile.mkdtemp(dir=self.scratch), "ready")
            arguments = [calls, ready]
        java = subprocess.Popen([JAVA, "-cp", os.pathsep.join([JAR, self.classes]),
                                 "ListenAndPrint"] + arguments, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        writer = None
        if data is not None:
            writer = threading.Thread(target=self.feed, args=(pipe, data, java, late, ready))
            writer.start()
        try:
            output, errors = java.communicate(timeout=60)
        finally:
            java.kill()
            if writer:
                writer.join()
        return (java.returncode, output.decode("ascii").splitlines(),
                errors.decode("utf-8", "replace"))

    def listen(self, pipe, data=None, late=False):
        """ListenAndPrint's output lines and errors in its first form, which
        exits with 0."""
        code, lines, errors = self.run_java(pipe, data, late)
        self.assertEqual(0, code, errors)
        return lines, errors

    @staticmethod
    def feed(pipe, data, java, late, ready):
        """Writes data into the FIFO pipe as soon as Java opened it for
        reading (and made the file ready, unless None), and closes it: the
        end of the pipe."""
        if late:
            time.sleep(1)
            os.mkfifo(pipe)
        while java.poll() is None:
            try:
                descriptor = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:  # no reader yet
                time.sleep(0.01)
        else:
            return
        # Java's open of a FIFO returns only once a writer opened it too.
        try:
            while ready is not None and not os.path.exists(ready):
                if java.poll() is not None:
                    return
                time.sleep(0.01)
            os.set_blocking(descriptor, True)
            os.write(descriptor, data)
        except BrokenPipeError:  # the reader stopped at a broken message
            pass
        finally:
            os.close(descriptor)

    def messages(self, data, late=False):
        """What the listener got from data, checking the lines around it."""
        pipe = os.path.join(tempfile.mkdtemp(dir=self.scratch), "pipe")
        if not late:
            os.mkfifo(pipe)
        lines, errors = self.listen(pipe, data, late)
        self.assertEqual(["null listener: java.lang.NullPointerException",
                          "listen: true, again: false"], lines[:2], errors)
        self.assertEqual("end", lines[-1])
        return [json.loads(line) for line in lines[2:-1]], errors

    def test_starts_reach_the_listener_as_sent(self):
        many = [("/work/%d" % i, "--file", "f%d.txt" % i) for i in range(50)]
        cases = [
            ("every kind of argument",
             [("/home/Jürgen/My Files", "plain", "with space", 'a "quoted" one', "", "C:\\dir\\",
               "ends in two\\\\", " padded ", "日本語", "emoji \U0001F600", "tab\there")]),
            ("the directory alone", [("/tmp",)]),
            ("empty arguments only", [("/d", "", "")]),
            ("many, in order", many),
        ]
        for name, starts in cases:
            with self.subTest(name):
                got, errors = self.messages(b"".join(start(*s) for s in starts))
                self.assertEqual([received(*s) for s in starts], got, errors)

    def test_a_pipe_that_opens_only_after_a_moment_is_waited_for(self):
        # As a pipe that is busy for a moment: the first tries fail.
        got, errors = self.messages(start("/a", "1"), late=True)
        self.assertEqual([received("/a", "1")], got, errors)

    def test_the_largest_message_is_read(self):
        # The kind, "/d", the argument and two zero bytes: maxMessage bytes.
        argument = "x" * (MAX_MESSAGE - 5)
        data = start("/d", argument)
        self.assertEqual(MAX_MESSAGE, struct.unpack_from("<I", data)[0])
        got, _ = self.messages(data + start("/e"))
        self.assertEqual([received("/d", argument), received("/e")], got)

    def test_messages_it_cannot_use_are_skipped(self):
        cases = [
            ("a kind it does not know", frame(3, b"/d\0a\0")),
            ("an unknown kind without body", frame(255)),
            ("a start without body", frame(FORWARDED_START)),
            ("a start without its last zero byte", frame(FORWARDED_START, b"/d\0arg")),
            ("a directory without its zero byte", frame(FORWARDED_START, b"/d")),
            ("bytes that are not UTF-8", frame(FORWARDED_START, b"/d\0\xff\0")),
            ("an overlong encoding", frame(FORWARDED_START, b"/d\0\xc0\xaf\0")),
            ("a surrogate", frame(FORWARDED_START, b"/d\0\xed\xa0\x80\0")),
            ("a character cut short", frame(FORWARDED_START, b"/d\0\xe6\x97\0x\0")),
            ("a character cut short by the end", frame(FORWARDED_START, b"/d\xe6\x97\0")),
        ]
        for name, skipped in cases:
            with self.subTest(name):
                got, errors = self.messages(start("/a", "1") + skipped + start("/b", "2"))
                self.assertEqual([received("/a", "1"), received("/b", "2")], got, errors)
                self.assertEqual("", errors)

    def test_a_broken_frame_ends_the_listening(self):
        # What follows the length would be a start of its own if the length's
        # high byte were lost.
        lost_high_byte = start("/b")
        lost_high_byte = struct.pack("<I", (1 << 24) + len(lost_high_byte) - 4) + lost_high_byte[4:]
        cases = [
            ("length 0", struct.pack("<I", 0) + start("/b")),
            ("past the largest", struct.pack("<I", MAX_MESSAGE + 1) + start("/b")),
            ("past 16 MiB", lost_high_byte),
            ("past 2 GiB", struct.pack("<I", 0xFFFFFFFF) + start("/b")),
            ("cut short in the message", start("/b", "argument")[:-3]),
            ("cut short in the length", start("/b")[:2]),
        ]
        for name, rest in cases:
            with self.subTest(name):
                got, errors = self.messages(start("/a", "1") + rest)
                self.assertEqual([received("/a", "1")], got, errors)
                self.assertEqual("", errors)

    def test_a_listener_that_throws_gets_the_next_start(self):
        got, errors = self.messages(start("/a") + start("/b", "--throw") + start("/c", "x"))
        self.assertEqual([received("/a"), received("/c", "x")], got)
        self.assertIn("java.lang.IllegalStateException: thrown on purpose", errors)
        self.assertIn("at ListenAndPrint.record", errors)

    def test_without_a_pipe_it_does_not_listen(self):
        cases = [
            ("the variable not set", None),
            ("the variable empty", ""),
            ("a path that does not exist", os.path.join(self.scratch, "missing")),
            ("a folder", self.scratch),
        ]
        for name, pipe in cases:
            with self.subTest(name):
                lines, errors = self.listen(pipe)
                self.assertEqual(["null listener: java.lang.NullPointerException",
                                  "listen: false, again: false", "end"], lines)
                self.assertEqual("", errors)

    def new_fifo(self):
        pipe = os.path.join(tempfile.mkdtemp(dir=self.scratch), "pipe")
        os.mkfifo(pipe)
        return pipe

    def calls(self, calls, pipe, data=None):
        """ListenAndPrint's second form, making calls; its exit code, the
        results' line, the starts its listener printed (parsed), the lines
        after them, and its errors."""
        code, lines, errors = self.run_java(pipe, data, calls=calls)
        starts = [json.loads(line) for line in lines[1:] if line.startswith("{")]
        rest = [line for line in lines[1:] if not line.startswith("{")]
        return code, lines[0], starts, rest, errors

    def test_a_stop_ends_java_once_either_call_opened_the_pipe(self):
        before = [("/a", "1"), ("/b",)]
        # Unknown kinds and the stop's body do not matter; what follows the
        # stop is not read.
        data = (start(*before[0]) + frame(3, b"/d\0") + frame(255) + start(*before[1])
                + frame(STOP) + start("/after"))
        with_body = start(*before[0]) + start(*before[1]) + frame(STOP, b"/d\0a\0") + start("/c")
        cases = [
            ("listen", data, "listen: true", before),
            ("listen,exitOnStop", data, "listen: true, exitOnStop: true", before),
            ("exitOnStop,listen", data, "exitOnStop: true, listen: true", before),
            ("exitOnStop,exitOnStop,listen,listen", data,
             "exitOnStop: true, exitOnStop: true, listen: true, listen: false", before),
            # No listener: the starts are read and dropped.
            ("exitOnStop", data, "exitOnStop: true", []),
            ("listen", with_body, "listen: true", before),
            ("listen", frame(STOP), "listen: true", []),
        ]
        for calls, data, results, delivered in cases:
            with self.subTest(calls=calls, data=data[:40]):
                code, got_results, got, rest, errors = self.calls(calls, self.new_fifo(), data)
                self.assertEqual(results, got_results, errors)
                self.assertEqual([received(*s) for s in delivered], got, errors)
                self.assertEqual([STOPPED], rest, errors)
                self.assertEqual(0, code, errors)
                self.assertEqual("", errors)

    def test_without_a_stop_java_runs_on(self):
        starts = start("/a", "1") + start("/b")
        cases = [
            ("exitOnStop", starts, "exitOnStop: true", []),
            ("exitOnStop,listen", starts, "exitOnStop: true, listen: true",
             [received("/a", "1"), received("/b")]),
            # A broken frame ends the reading: the stop after it is not read.
            ("listen", start("/a", "1") + struct.pack("<I", 0) + frame(STOP), "listen: true",
             [received("/a", "1")]),
        ]
        for calls, data, results, delivered in cases:
            with self.subTest(calls=calls, data=data[:40]):
                code, got_results, got, rest, errors = self.calls(calls, self.new_fifo(), data)
                self.assertEqual(results, got_results, errors)
                self.assertEqual(delivered, got, errors)
                self.assertEqual(["end", NOT_STOPPED], rest, errors)
                self.assertEqual(NO_STOP_EXIT, code, errors)

    def test_without_a_pipe_exit_on_stop_is_false(self):
        cases = [
            ("the variable not set", None),
            ("the variable empty", ""),
            ("a path that does not exist", os.path.join(self.scratch, "missing")),
        ]
        for name, pipe in cases:
            with self.subTest(name):
                code, results, _, rest, errors = self.calls("exitOnStop,listen", pipe)
                self.assertEqual("exitOnStop: false, listen: false", results, errors)
                self.assertEqual(["end", NOT_STOPPED], rest, errors)
                self.assertEqual(NO_STOP_EXIT, code, errors)
                self.assertEqual("", errors)

    def test_the_readme_example_compiles_for_java_8_against_the_jar(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        example = re.search(r"<!-- example: swing -->\n```java\n(.*?)```", readme, re.DOTALL)
        self.assertTrue(example, "the README has no Swing example")
        source = os.path.join(self.scratch, "Viewer.java")
        with open(source, "w", encoding="utf-8") as f:
            f.write(example.group(1))
        done = subprocess.run([JAVAC, "--release", "8", "-Xlint:all,-options", "-Werror",
                               "-cp", JAR, "-d", self.scratch, source],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(0, done.returncode, done.stdout)

    def test_the_jar_holds_java_8_classes_with_two_public_calls(self):
        with zipfile.ZipFile(JAR) as jar:
            classes = [name for name in jar.namelist() if name.endswith(".class")]
            self.assertTrue(classes)
            for name in classes:
                header = jar.read(name)[:8]
                self.assertEqual((0xCAFEBABE, 52), struct.unpack(">I2xH", header), name)
            manifest = jar.read("META-INF/MANIFEST.MF").decode()
        self.assertIn("Automatic-Module-Name: tavo.instance\r\n", manifest)
        done = subprocess.run([os.path.join(os.path.dirname(os.path.realpath(shutil.which(JAVAC))),
                                               "javap"), "-cp", JAR, "-public",
                               "tavo.instance.SingleInstance"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        members = [line.strip() for line in done.stdout.decode().splitlines()[2:-1]]
        self.assertEqual(["public static boolean listen(java.util.function.BiConsumer<"
                          "java.nio.file.Path, java.util.List<java.lang.String>>);",
                          "public static boolean exitOnStop();"], members)


if __name__ == "__main__":
    unittest.main(verbosity=2)
