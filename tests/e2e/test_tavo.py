"""End-to-end tests: run the built tool in a scratch directory, with a template
beside it, and compare standard output, the exit code and the files written.

Settings come from the environment (CTest sets them):
  TAVO_EXE       the built tool
  TAVO_TEMPLATE  the small test template to put beside it
  TAVO_VERSION   the version the banner must name
  TAVO_WEBSITE   the web address the banner must name
  TAVO_TARGET    "linux" or "windows" (the Windows build, run under Wine)
  TAVO_RUNNER    for windows: the script that runs a Windows program
  LAUNCHER_TEMPLATE  the real launcher template, where the build made one
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

EXE = os.environ["TAVO_EXE"]
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "example", "app.ico")
TEMPLATE = open(os.environ["TAVO_TEMPLATE"], "rb").read()
VERSION = os.environ["TAVO_VERSION"]
WEBSITE = os.environ["TAVO_WEBSITE"]
WINDOWS = os.environ.get("TAVO_TARGET", "linux") == "windows"
RUNNER = os.environ.get("TAVO_RUNNER", "")

USAGE = "tavo.exe [-help] [-cfg configfile.txt]\n"
# The system's text ends as the system ends lines: CR LF on Windows, LF on Linux.
SYSTEM_TEXT = "System error message: [^\r\n]+" + ("\r\n" if WINDOWS else "\n")
EXIT_FAILURE = 255  # -1 as a POSIX parent sees it
# Every launcher tavo writes: the two of every run, and the service launcher.
LAUNCHERS = ("using_java.exe", "using_javaw.exe", "using_service.exe")


def windows_path(path):
    """A path of this machine as the tool shows it: under Wine in Windows
    form, on Linux as it is."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def shown(name):
    """A file name in Windows form as a file error shows it."""
    return name if WINDOWS else name.replace("\\", "/")


def on_stdout(text):
    """What text written by the tool looks like on its standard output: text
    mode on Windows turns every line feed into CR LF."""
    return text.replace("\n", "\r\n") if WINDOWS else text


class Scratch:
    """A tool directory with the tool and a template, and a working directory."""

    def __init__(self, template=TEMPLATE):
        self.root = tempfile.mkdtemp(prefix="tavo-e2e-")
        self.tool_dir = os.path.join(self.root, "tool")
        self.work = os.path.join(self.root, "work")
        os.makedirs(os.path.join(self.tool_dir, "system"))
        os.makedirs(self.work)
        self.tool = os.path.join(self.tool_dir, os.path.basename(EXE))
        shutil.copy2(EXE, self.tool)
        if template is not None:
            self.write(os.path.join(self.tool_dir, "system", "exe_template.exe"), template)

    def write(self, path, data):
        path = os.path.join(self.work, path)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
        return path

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.work, name))

    def run(self, *args):
        command = ([RUNNER] if RUNNER else []) + [self.tool] + list(args)
        done = subprocess.run(command, cwd=self.work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")

    def template_path_shown(self):
        return windows_path(self.tool_dir) + shown("\\\\system\\exe_template.exe")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def patched(template, prefix, command_line):
    start = template.index(b"<START>")
    command = (prefix + command_line).encode("latin-1") + b"\0"
    command = command[: len(template) - start]
    return template[:start] + command + template[start + len(command):]


def file_error(sentence, filename, cause):
    """A pattern for the message of a failed file operation."""
    return (re.escape(sentence + "\nFilename: '" + shown(filename) +
                      "'\nCurrent Working Directory: ")
            + "[^\n]+" + re.escape(shown("\\")) + "\n" + SYSTEM_TEXT +
            re.escape("\nC++ exception: " + cause))


class ToolCase(unittest.TestCase):
    """The tool in a scratch directory with the small template, and helpers."""

    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.close()

    def banner(self):
        return "tavo %s - native Windows launchers for Java applications\n%s\n" \
               "Writes using_java.exe and using_javaw.exe from a key=value file.\n" % (
                   VERSION, WEBSITE)

    def expect_output(self, args, code, text):
        got_code, out, err = self.scratch.run(*args)
        self.assertEqual(on_stdout(self.banner() + text), out)
        self.assertEqual(code, got_code)
        self.assertEqual("", err)

    def expect_failure(self, args, message_pattern):
        """Banner, then a message matching the pattern, one line end, exit -1."""
        code, out, err = self.scratch.run(*args)
        self.assertEqual(EXIT_FAILURE, code, out)
        expected = on_stdout(self.banner())
        self.assertTrue(out.startswith(expected), out)
        body = out[len(expected):]
        pattern = on_stdout(message_pattern + "\n")
        self.assertRegex(body, re.compile("^" + pattern.replace("\\\n", "\n") + "$", re.DOTALL))
        self.assertEqual("", err)
        return body

    def expect_no_launchers(self, directory="."):
        for name in LAUNCHERS:
            self.assertFalse(self.scratch.exists(os.path.join(directory, name)), name)


class TavoTest(ToolCase):
    def test_usage_without_arguments_touches_no_file(self):
        os.remove(os.path.join(self.scratch.tool_dir, "system", "exe_template.exe"))
        self.expect_output([], 0, USAGE)
        self.assertEqual([], os.listdir(self.scratch.work))

    def test_help_wins_over_cfg_and_reads_no_configuration(self):
        self.expect_output(["-help"], 0, USAGE)
        self.expect_output(["-cfg", "missing.cfg", "-help"], 0, USAGE)
        self.expect_no_launchers()

    def test_generates_both_launchers(self):
        command_line = '-Xmx64m -cp "lib\\a b.jar" app.Main %1 \xc3\xa9'
        self.scratch.write("app.cfg", "# launcher settings\r\ncommandline=%s\r\n" % command_line)
        self.expect_output(["-cfg", "app.cfg"], 0, "Files generated.\n")
        self.assertEqual(patched(TEMPLATE, "java.exe ", command_line),
                         self.scratch.read("using_java.exe"))
        self.assertEqual(patched(TEMPLATE, "javaw.exe ", command_line),
                         self.scratch.read("using_javaw.exe"))
        self.assertFalse(self.scratch.exists("assertion.txt"))

    def test_outputdir_is_joined_with_a_plain_backslash(self):
        os.makedirs(os.path.join(self.scratch.work, "out"))
        for outputdir in ("out", "out\\"):
            self.scratch.write("app.cfg", "commandline=-jar x.jar\noutputdir=%s\n" % outputdir)
            self.expect_output(["-cfg", "app.cfg"], 0, "Files generated.\n")
            self.assertEqual(patched(TEMPLATE, "javaw.exe ", "-jar x.jar"),
                             self.scratch.read("out/using_javaw.exe"))
        self.expect_no_launchers()

    def test_argument_errors(self):
        cases = [
            (["-x"], "The flag -x is not allowed"),
            (["-help", "-x"], "The flag -x is not allowed"),
            (["-cfg"], "Not enough arguments for the flag -cfg. 1 is required."),
            (["app.cfg"], "The argument line should start with a flag"),
            (["-cfg", "a", "b"],
             "Too many arguments for the flag -cfg. No more than 1 arguments allowed"),
            (["-cfg", ""], "The empty string is not a flag or an argument."),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.expect_failure(args, re.escape(message))

    def test_missing_template_ends_every_run_with_arguments(self):
        os.remove(os.path.join(self.scratch.tool_dir, "system", "exe_template.exe"))
        for args in (["-help"], ["-cfg", "app.cfg"]):
            with self.subTest(args=args):
                self.expect_failure(args, file_error(
                    "An error occured when trying to open the file for reading.",
                    self.scratch.template_path_shown(), "ios::failbit set"))

    @unittest.skipIf(WINDOWS, "the Windows build shows Windows paths and CR LF")
    def test_linux_messages_show_linux_paths_and_line_ends(self):
        self.scratch.write("app.cfg", "commandline=-jar x.jar\noutputdir=no\\such\n")
        code, out, _ = self.scratch.run("-cfg", "app.cfg")
        self.assertEqual(EXIT_FAILURE, code)
        self.assertNotIn("\r", out)
        self.assertIn("\nFilename: 'no/such/using_java.exe'\n"
                      "Current Working Directory: %s/\nSystem error message: " % self.scratch.work,
                      out)

    def test_missing_configuration_file(self):
        self.expect_failure(["-cfg", "none.cfg"], file_error(
            "An error occured when trying to open the file for reading.", "none.cfg",
            "ios::failbit set"))

    def test_configuration_errors_carry_the_details_block(self):
        details = ("Error details:\nProblems in the configuration file loader (ConfigImpl).\n"
                   "Filename: \nConfiguration text:\n\n")
        self.scratch.write("bad.cfg", "commandline=x\n\nnot a setting\n")
        self.expect_failure(["-cfg", "bad.cfg"], re.escape(
            "Parse error. The line is not a valid key=value line. " + details +
            " Line: not a setting LineNumber: 2"))
        self.scratch.write("nokey.cfg", "outputdir=out\n")
        self.expect_failure(["-cfg", "nokey.cfg"], re.escape(
            "The key does not exist. Error details:\nProblems in the configuration file loader "
            "(ConfigImpl).\nFilename: nokey.cfg\nConfiguration text:\noutputdir=out\n\n"
            " Key: commandline"))
        self.expect_no_launchers()

    def test_unwritable_output_directory(self):
        self.scratch.write("app.cfg", "commandline=-jar x.jar\noutputdir=missing\n")
        self.expect_failure(["-cfg", "app.cfg"], file_error(
            "An error occured when trying to open the file for writing.",
            "missing\\using_java.exe", "ios::failbit set") + re.escape("\nNo file was changed."))

    def test_command_line_too_long_writes_nothing(self):
        room = len(TEMPLATE) - TEMPLATE.index(b"<START>")
        self.scratch.write("app.cfg", "commandline=" + "x" * (room - 9) + "\n")
        self.expect_failure(["-cfg", "app.cfg"], re.escape(
            "The command line is too long for the launcher template. The launch command "
            "\"javaw.exe \" + commandline is %d bytes long; the template has room for %d bytes "
            "from its marker to its end." % (room + 1, room)))
        self.expect_no_launchers()

    def test_command_line_that_just_fits_drops_only_the_zero(self):
        room = len(TEMPLATE) - TEMPLATE.index(b"<START>")
        command_line = "y" * (room - 10)
        self.scratch.write("app.cfg", "commandline=" + command_line)
        self.expect_output(["-cfg", "app.cfg"], 0, "Files generated.\n")
        javaw = self.scratch.read("using_javaw.exe")
        self.assertEqual(len(TEMPLATE), len(javaw))
        self.assertTrue(javaw.endswith(("javaw.exe " + command_line).encode()))

    def test_template_without_marker_gives_two_reports_and_is_refused(self):
        for what, template in (("no marker", b"MZ no marker here\0\0\0"), ("empty", b"")):
            with self.subTest(template=what):
                self.scratch.close()
                self.scratch = Scratch(template=template)
                self.scratch.write("app.cfg", "commandline=-jar x.jar")
                code, out, err = self.scratch.run("-cfg", "app.cfg")
                self.assertEqual(EXIT_FAILURE, code)
                self.assertTrue(out.endswith(on_stdout(
                    "The launcher template %s has no command room: the marker <START> is not "
                    "in it. Use the exe_template.exe that came with tavo. No launcher was "
                    "written.\n" % self.scratch.template_path_shown())), out)
                reports = re.findall(on_stdout(
                    "-{40}\nAssertion failed. Message: startPos != string::npos\n"
                    "File: products/tavo/tavo.cpp\nLine: (\\d+)\nOccurred: \\w{3} \\w{3} "
                    "[ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n-{40}\n"), out)
                self.assertEqual(["85", "103"], reports)
                self.expect_no_launchers()
                on_disk = self.scratch.read("assertion.txt").decode("latin-1")
                self.assertEqual(12, on_disk.count("\r\n"))
                self.assertEqual(12, on_disk.count("\n"))


class BadInputTest(ToolCase):
    """Input a user could get wrong: a clear message, exit code -1, and no
    launcher written."""

    def test_bad_configurations(self):
        directory_error = file_error(
            "An error occured when trying to open the file for reading.", "dir.cfg",
            "ios::failbit set")
        os.makedirs(os.path.join(self.scratch.work, "dir.cfg"))
        cases = [
            ("garbage.cfg", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe",
             "Parse error\\. The line is not a valid key=value line\\. .*LineNumber: 1"),
            ("zero.cfg", b"commandline=-jar a\x00b.jar\r\n",
             re.escape("The value of commandline holds a zero byte at position 6; the "
                       "launchers would see it end there.")),
            ("zerodir.cfg", b"commandline=-jar a.jar\noutputdir=out\x00put\n",
             re.escape("The value of outputdir holds a zero byte at position 3; a file name "
                       "cannot hold one.")),
            ("huge.cfg", b"commandline=" + b"x" * (2 * 1024 * 1024) + b"\n",
             "The command line is too long for the launcher template\\. .* is %d bytes long; "
             "the template has room for %d bytes from its marker to its end\\."
             % (2 * 1024 * 1024 + 10, len(TEMPLATE) - TEMPLATE.index(b"<START>"))),
            ("empty.cfg", b"",
             re.escape("The key does not exist. Error details:\nProblems in the configuration "
                       "file loader (ConfigImpl).\nFilename: empty.cfg\nConfiguration text:\n\n"
                       " Key: commandline")),
            ("dir.cfg", None, directory_error),
        ]
        for name, content, pattern in cases:
            with self.subTest(config=name):
                if content is not None:
                    self.scratch.write(name, content)
                body = self.expect_failure(["-cfg", name], pattern)
                self.expect_no_launchers()

    def test_bad_launcher_settings(self):
        cases = [
            ("minjava=17\nmaxjava=11\n", re.escape(
                "The value of minjava (17) is above the value of maxjava (11): no Java could run "
                "the application.")),
            ("maxjava=latest\n", re.escape(
                "The value of maxjava is not a Java version of numbers separated by dots, such as "
                "17 or 11.0.2: latest")),
            ("javadownload=ftp://example.com\n", re.escape(
                "The value of javadownload is not an https address such as "
                "https://example.com/java (no blanks or quotes; non-ASCII characters "
                "percent-encoded): ftp://example.com")),
            ("singleinstance=a\\b\n", re.escape(
                "The value of singleinstance must be a name of at most 200 bytes without a "
                "backslash: a\\b")),
        ]
        for settings, pattern in cases:
            with self.subTest(settings=settings):
                self.scratch.write("app.cfg", "commandline=-jar x.jar\n" + settings)
                self.expect_failure(["-cfg", "app.cfg"], pattern)
                self.expect_no_launchers()

    def test_output_directory_that_is_a_file(self):
        self.scratch.write("file.txt", "x")
        self.scratch.write("app.cfg", "commandline=-jar x.jar\noutputdir=file.txt\n")
        self.expect_failure(["-cfg", "app.cfg"], file_error(
            "An error occured when trying to open the file for writing.",
            "file.txt\\using_java.exe", "ios::failbit set") + re.escape("\nNo file was changed."))
        self.assertEqual(b"x", self.scratch.read("file.txt"))

    def test_bad_templates(self):
        template_dir = os.path.join(self.scratch.tool_dir, "system", "exe_template.exe")
        cases = [
            ("marker at the very end", b"MZ" + b"\0" * 64 + b"<START>",
             re.escape("The command line is too long for the launcher template. The launch "
                       "command \"javaw.exe \" + commandline is 20 bytes long; the template has "
                       "room for 7 bytes from its marker to its end.")),
            ("a directory", None, file_error(
                "An error occured when trying to open the file for reading.",
                self.scratch.template_path_shown(), "ios::failbit set")),
        ]
        self.scratch.write("app.cfg", "commandline=-jar x.jar")
        for what, content, pattern in cases:
            with self.subTest(template=what):
                if os.path.isdir(template_dir):
                    os.rmdir(template_dir)
                else:
                    os.remove(template_dir)
                if content is None:
                    os.makedirs(template_dir)
                else:
                    with open(template_dir, "wb") as f:
                        f.write(content)
                self.expect_failure(["-cfg", "app.cfg"], pattern)
                self.expect_no_launchers()


SERVICE_KEYS = ("service=App.Svc\nserviceaccount=localservice\nservicestoptimeout=30\n"
                "servicedependencies=Tcpip, Dnscache\n")


class ServiceTest(ToolCase):
    """The service launcher: a third file beside the two, which stay as
    they are."""

    def generate(self, config):
        self.scratch.write("app.cfg", config)
        self.expect_output(["-cfg", "app.cfg"], 0, "Files generated.\n")
        return {name: self.scratch.read(name) for name in LAUNCHERS if self.scratch.exists(name)}

    def test_service_writes_a_third_launcher_and_leaves_the_two_as_they_were(self):
        config = ("commandline=-jar app.jar\nminjava=11\nsingleinstance=App\ninprocess=true\n"
                  "restartcode=75\n")
        without = self.generate(config)
        self.assertEqual(["using_java.exe", "using_javaw.exe"], sorted(without))
        for name in without:
            os.remove(os.path.join(self.scratch.work, name))
        launchers = self.generate(config + SERVICE_KEYS)
        self.assertEqual(without["using_java.exe"], launchers["using_java.exe"])
        self.assertEqual(without["using_javaw.exe"], launchers["using_javaw.exe"])
        room = (b"java.exe -jar app.jar\0TAVO1\0minjava=11\0restartcode=75\0service=App.Svc\0"
                b"serviceaccount=LocalService\0servicestoptimeout=30\0"
                b"servicedependencies=Tcpip,Dnscache\0servicedisplayname=App.Svc\0\0")
        start = TEMPLATE.index(b"<START>")
        self.assertEqual(TEMPLATE[:start] + room + TEMPLATE[start + len(room):],
                         launchers["using_service.exe"])
        self.assertEqual(["app.cfg"] + list(LAUNCHERS), sorted(os.listdir(self.scratch.work)))

    def test_service_keys_that_are_refused_write_nothing(self):
        room = len(TEMPLATE) - TEMPLATE.index(b"<START>")
        name_rule = ("1 to 80 ASCII letters, digits, '-', '_' and '.' that starts with a letter "
                     "or digit and does not end in '.'")
        cases = [
            ("service=My App\n",
             "The value of service must be a service name of %s: My App" % name_rule),
            ("service=Com1.log\n",
             "The value of service must not be a DOS device name (CON, PRN, AUX, NUL, COM0 to "
             "COM9, LPT0 to LPT9), in any case and with any extension: Com1.log"),
            ("service=Svc\nserviceaccount=SYSTEM\n",
             "The value of serviceaccount must be LocalSystem, LocalService, NetworkService or "
             "virtual (in any case): SYSTEM"),
            ("service=Svc\nservicestoptimeout=601\n",
             "The value of servicestoptimeout must be a number of seconds from 1 to 600: 601"),
            ("service=Svc\nservicedependencies=Tcpip,,RpcSs\n",
             "The value of servicedependencies must be service names separated by commas; it "
             "holds an empty name: Tcpip,,RpcSs"),
            ("service=Svc\nservicedependencies=Tcpip,Rpc Ss\n",
             "The value of servicedependencies must be service names separated by commas, each "
             "of %s; \"Rpc Ss\" is not: Tcpip,Rpc Ss" % name_rule),
            ("serviceaccount=virtual\n",
             "The key serviceaccount is given without service: it sets up the service launcher, "
             "which tavo makes only when service names the service."),
            # The two usual launchers fit the room; the service launcher with
            # its settings does not.
            ("service=Svc\ncommandline=" + "x" * (room - 10) + "\n",
             "The command line is too long for the launcher template. The launch command "
             "\"java.exe \" + commandline + the launcher settings (87 bytes) is %d bytes long; "
             "the template has room for %d bytes from its marker to its end."
             % (room + 86, room)),
        ]
        for lines, message in cases:
            with self.subTest(lines=lines[:40]):
                if "commandline=" not in lines:
                    lines = "commandline=-jar app.jar\n" + lines
                self.scratch.write("app.cfg", lines)
                self.expect_failure(["-cfg", "app.cfg"], re.escape(message))
                self.assertEqual(["app.cfg"], os.listdir(self.scratch.work))


class ArchTest(ToolCase):
    """The runtimes' architectures in every launcher's room."""

    def test_arch_rides_in_every_room(self):
        self.scratch.write("app.cfg", "commandline=-jar app.jar\narch= ARM64 ,x64\n"
                                      "service=App.Svc\n")
        self.expect_output(["-cfg", "app.cfg"], 0, "Files generated.\n")
        start = TEMPLATE.index(b"<START>")
        rooms = {
            "using_java.exe": b"java.exe -jar app.jar\0TAVO1\0arch=arm64,x64\0\0",
            "using_javaw.exe": b"javaw.exe -jar app.jar\0TAVO1\0arch=arm64,x64\0\0",
            "using_service.exe": b"java.exe -jar app.jar\0TAVO1\0arch=arm64,x64\0"
                                 b"service=App.Svc\0serviceaccount=virtual\0"
                                 b"servicestoptimeout=15\0servicedisplayname=App.Svc\0\0",
        }
        for name, room in rooms.items():
            with self.subTest(name=name):
                image = self.scratch.read(name)
                self.assertEqual(room, image[start:start + len(room)])
                self.assertEqual(TEMPLATE[start + len(room):], image[start + len(room):])

    def test_bad_arch_writes_nothing(self):
        choices = ("; give x64, arm64 or x86, or several of them separated by commas in order of "
                   "preference, such as arm64,x64: ")
        cases = [
            ("amd64", "The value of arch names \"amd64\", which is not an architecture" +
             choices + "amd64"),
            ("x64,,x86", "The value of arch has an empty entry" + choices + "x64,,x86"),
            ("x64,X64", "The value of arch names x64 more than once: x64,X64"),
        ]
        for value, message in cases:
            with self.subTest(value=value):
                self.scratch.write("app.cfg", "commandline=-jar app.jar\nservice=App\narch=%s\n"
                                   % value)
                self.expect_failure(["-cfg", "app.cfg"], re.escape(message))
                self.assertEqual(["app.cfg"], os.listdir(self.scratch.work))


# The command room of the shipped template, marker included.
ROOM_SIZE = 32768


def room_settings(image, start):
    """The command and the settings (key=value) of the room at start, and
    where what tavo wrote there ends."""
    end = image.index(b"\0", start)
    command = image[start:end]
    settings = []
    at = end + 1
    if image[at:at + 6] == b"TAVO1\0":
        at += 6
        while image[at] != 0:
            zero = image.index(b"\0", at)
            settings.append(image[at:zero])
            at = zero + 1
        end = at
    return command, settings, end + 1


def pe_fields(image):
    """The offsets of the checksum and subsystem fields of a PE image."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    optional = header + 24
    return optional + 64, optional + 68


def pe_checksum(image):
    """The PE checksum, computed here independently of the tool."""
    checksum_at, _ = pe_fields(image)
    data = bytearray(image)
    data[checksum_at:checksum_at + 4] = b"\0\0\0\0"
    if len(data) % 2:
        data.append(0)
    total = 0
    for (word,) in struct.iter_unpack("<H", bytes(data)):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)


def version_block(data, at=0):
    """One VS_VERSIONINFO block: (key, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = version_block(data, pos)
        children.append(child)
        pos = (child[3] + 3) & ~3
    return key, value, children, end


def version_strings(data):
    """The numeric file version and the strings of a version resource."""
    key, fixed, children, _ = version_block(data)
    assert key == "VS_VERSION_INFO", key
    ms, ls = struct.unpack_from("<II", fixed, 8)
    version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[2]:
                for name, value, _, _ in table[2]:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return version, strings


def run_tool(*args):
    done = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    return done.returncode, done.stdout, done.stderr


@unittest.skipUnless(os.environ.get("LAUNCHER_TEMPLATE"), "no launcher template was built")
class RealTemplateTest(unittest.TestCase):
    """The tool with the launcher template that ships with it."""

    def setUp(self):
        with open(os.environ["LAUNCHER_TEMPLATE"], "rb") as f:
            self.template = f.read()
        self.scratch = Scratch(template=self.template)

    def tearDown(self):
        self.scratch.close()

    def generate(self, config):
        self.scratch.write("app.cfg", config.encode("utf-8"))
        return self.scratch.run("-cfg", "app.cfg")

    def test_launchers_differ_only_at_command_subsystem_and_checksum(self):
        command_line = '-Xmx256m -jar "%EXEDIR%\\app.jar"'
        code, out, _ = self.generate("commandline=%s\r\noutputdir=.\r\n" % command_line)
        self.assertEqual(0, code, out)
        checksum_at, subsystem_at = pe_fields(self.template)
        start = self.template.index(b"<START>")
        self.assertEqual(3, struct.unpack_from("<H", self.template, subsystem_at)[0])
        self.assertEqual(pe_checksum(self.template),
                         struct.unpack_from("<I", self.template, checksum_at)[0],
                         "the template's own checksum")
        for name, prefix, subsystem in (("using_java.exe", "java.exe ", 3),
                                        ("using_javaw.exe", "javaw.exe ", 2)):
            with self.subTest(name=name):
                image = self.scratch.read(name)
                self.assertEqual(len(self.template), len(image))
                command = (prefix + command_line).encode() + b"\0"
                self.assertEqual(command, image[start:start + len(command)])
                self.assertEqual(subsystem, struct.unpack_from("<H", image, subsystem_at)[0])
                self.assertEqual(pe_checksum(image),
                                 struct.unpack_from("<I", image, checksum_at)[0])
                changed = [i for i in range(len(image)) if image[i] != self.template[i]]
                allowed = set(range(start, start + len(command))) | \
                    set(range(checksum_at, subsystem_at + 2))
                self.assertEqual([], [i for i in changed if i not in allowed])

    def test_template_has_no_time_stamp_and_imports_no_user32(self):
        header = struct.unpack_from("<I", self.template, 0x3C)[0]
        self.assertEqual(0, struct.unpack_from("<I", self.template, header + 8)[0])
        # user32 is loaded only when a message box is due.
        self.assertNotIn(b"user32.dll", self.template.lower())

    def resources(self, path):
        code, out, err = run_tool("wrestool", "-l", path)
        self.assertEqual(0, code, err)
        return re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+)", out.decode())

    def extract(self, path, kind, raw=True):
        code, out, err = run_tool("wrestool", "-x", "--type=%d" % kind,
                                  *(["--raw"] if raw else []), path)
        self.assertEqual(0, code, err)
        return out

    def test_branded_launchers_carry_icon_and_version_information(self):
        shutil.copy(ICON, os.path.join(self.scratch.work, "app.ico"))
        command_line = '-jar "%EXEDIR%\\app.jar"'
        code, out, _ = self.generate(
            "commandline=%s\nicon=app.ico\nproduct=Caf\u00e9 \u03a9mega\nversion=2.1.0\n"
            "company=Caf\u00e9 \u03a9mega GmbH\ncopyright=\u00a9 2026 Caf\u00e9 \u03a9mega GmbH\n"
            % command_line)
        self.assertEqual(0, code, out)
        template_path = os.path.join(self.scratch.tool_dir, "system", "exe_template.exe")
        manifest = self.extract(template_path, 24)
        icon_dir = os.path.join(self.scratch.root, "input-icon")
        os.makedirs(icon_dir)
        self.assertEqual(0, run_tool("icotool", "-x", "-o", icon_dir, ICON)[0])
        for name, prefix, subsystem in (("using_java.exe", "java.exe ", 3),
                                        ("using_javaw.exe", "javaw.exe ", 2)):
            with self.subTest(name=name):
                path = os.path.join(self.scratch.work, name)
                image = self.scratch.read(name)
                self.assertEqual(
                    [("3", "1", "1033"), ("3", "2", "1033"), ("3", "3", "1033"),
                     ("3", "4", "1033"), ("14", "1", "1033"), ("16", "1", "1033"),
                     ("24", "1", "1033")], self.resources(path))
                self.assertEqual(manifest, self.extract(path, 24))
                # The icon, taken out again, holds the input's images.
                out_dir = os.path.join(self.scratch.root, name + "-icon")
                os.makedirs(out_dir)
                icon_path = os.path.join(out_dir, "app.ico")
                with open(icon_path, "wb") as f:
                    f.write(self.extract(path, 14, raw=False))
                self.assertEqual(0, run_tool("icotool", "-x", "-o", out_dir, icon_path)[0])
                os.remove(icon_path)
                self.assertEqual(sorted(os.listdir(icon_dir)), sorted(os.listdir(out_dir)))
                for png in os.listdir(icon_dir):
                    with open(os.path.join(icon_dir, png), "rb") as a, \
                            open(os.path.join(out_dir, png), "rb") as b:
                        self.assertEqual(a.read(), b.read(), png)
                version, strings = version_strings(self.extract(path, 16))
                self.assertEqual((2, 1, 0, 0), version)
                self.assertEqual({
                    "CompanyName": "Caf\u00e9 \u03a9mega GmbH",
                    "FileDescription": "Caf\u00e9 \u03a9mega",
                    "FileVersion": "2.1.0",
                    "InternalName": name[:-4],
                    "LegalCopyright": "\u00a9 2026 Caf\u00e9 \u03a9mega GmbH",
                    "OriginalFilename": name,
                    "ProductName": "Caf\u00e9 \u03a9mega",
                    "ProductVersion": "2.1.0",
                }, strings)
                # The command, the subsystem and the checksum rules still hold.
                start = self.template.index(b"<START>")
                command = (prefix + command_line).encode() + b"\0"
                self.assertEqual(command, image[start:start + len(command)])
                checksum_at, subsystem_at = pe_fields(image)
                self.assertEqual(subsystem, struct.unpack_from("<H", image, subsystem_at)[0])
                self.assertEqual(pe_checksum(image),
                                 struct.unpack_from("<I", image, checksum_at)[0])

    def test_template_version_information_is_neutral(self):
        version, strings = version_strings(self.extract(
            os.path.join(self.scratch.tool_dir, "system", "exe_template.exe"), 16))
        self.assertEqual("Java application launcher", strings["FileDescription"])
        for value in strings.values():
            self.assertNotIn("tavo", value.lower())
            self.assertNotIn("exe_template", value)

    def test_bad_branding_is_refused_before_anything_is_written(self):
        self.scratch.write("text.ico", "just text")
        self.scratch.write("empty.ico", b"\0\0\1\0\0\0")
        self.scratch.write("cut.ico", b"\0\0\1\0\1\0" + b"\x10\x10\0\0\1\0\x20\0" +
                           struct.pack("<II", 1000, 22) + b"short")
        self.scratch.write("text-image.ico", b"\0\0\1\0\1\0" + b"\x10\x10\0\0\1\0\x20\0" +
                           struct.pack("<II", 44, 22) + b"x" * 44)
        cases = [
            ("icon=missing.ico", file_error(
                "An error occured when trying to open the file for reading.", "missing.ico",
                "ios::failbit set")),
            ("icon=text.ico", re.escape(
                "The icon file text.ico is not a Windows icon: an .ico file was expected, which "
                "starts with the bytes 00 00 01 00.")),
            ("icon=empty.ico", re.escape("The icon file empty.ico holds no images.")),
            ("icon=cut.ico", re.escape(
                "The icon file cut.ico is damaged: image 1 of 1 (1000 bytes at offset 22) lies "
                "past the end of the file (27 bytes).")),
            ("version=1.2.3.4.5", re.escape(
                "The value of version is not 1 to 4 numbers from 0 to 65535 separated by dots, "
                "such as 2.1.0: 1.2.3.4.5")),
            ("version=70000", re.escape(
                "The value of version is not 1 to 4 numbers from 0 to 65535 separated by dots, "
                "such as 2.1.0: 70000")),
            ("product=Caf\xe9", re.escape(
                "The value of product is not valid UTF-8: the byte 0xE9 at offset 3 of the value "
                "cannot stand there. Save the configuration file as UTF-8.")),
            ("company=A\0B", re.escape(
                "The value of company holds a zero byte at position 1; the launchers would see "
                "it end there.")),
            ("icon=app\0.ico", re.escape(
                "The value of icon holds a zero byte at position 3; a file name cannot hold "
                "one.")),
            ("icon=text-image.ico", re.escape(
                "The icon file text-image.ico is damaged: image 1 of 1 is neither a PNG image "
                "nor a bitmap with a usual header.")),
            ("product=" + "x" * 40000, re.escape(
                "The version information would take 160") + "\\d{3}" + re.escape(
                " bytes; Windows reads at most 65535. Shorten the value of product (40000 "
                "bytes).")),
        ]
        for line, pattern in cases:
            with self.subTest(line=line):
                self.scratch.write("app.cfg", b"commandline=-jar a.jar\n" +
                                   line.encode("latin-1") + b"\n")
                code, out, err = self.scratch.run("-cfg", "app.cfg")
                self.assertEqual(EXIT_FAILURE, code, out)
                body = out[len(on_stdout(ToolCase.banner(self))):]
                self.assertRegex(body, re.compile(
                    "^" + on_stdout(pattern + "\n").replace("\\\n", "\n") + "$", re.DOTALL))
                self.assertFalse(self.scratch.exists("using_java.exe"))
                self.assertFalse(self.scratch.exists("using_javaw.exe"))

    def test_launcher_settings_ride_behind_the_command_and_count_for_the_room(self):
        settings = "minjava=17\nmaxjava=21\nsingleinstance=App\n"
        code, out, _ = self.generate("commandline=-jar a.jar\n" + settings)
        self.assertEqual(0, code, out)
        start = self.template.index(b"<START>")
        written = b"javaw.exe -jar a.jar\0TAVO1\0minjava=17\0maxjava=21\0singleinstance=App\0\0"
        image = self.scratch.read("using_javaw.exe")
        self.assertEqual(written, image[start:start + len(written)])
        self.assertEqual(len(self.template), len(image))
        # A command line that fits alone does not fit with the settings.
        encoded = len(written) - len(b"javaw.exe -jar a.jar\0")
        code, out, _ = self.generate("commandline=" + "x" * (32768 - 11) + "\n" + settings)
        self.assertEqual(EXIT_FAILURE, code, out)
        self.assertIn(on_stdout(
            "The command line is too long for the launcher template. The launch command "
            "\"javaw.exe \" + commandline + the launcher settings (%d bytes) and its terminating "
            "zero take %d bytes; the template's command room holds 32768 bytes.\n")
            % (encoded, 32768 + encoded), out)


    def test_service_launcher_is_the_console_launcher_but_for_its_room(self):
        with zipfile.ZipFile(os.path.join(self.scratch.work, "app.jar"), "w") as archive:
            archive.writestr("META-INF/MANIFEST.MF",
                             "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n")
            archive.writestr("app/Main.class", b"\xca\xfe\xba\xbe" + bytes(range(256)) * 40)
        with zipfile.ZipFile(os.path.join(self.scratch.work, "titled.jar"), "w") as archive:
            archive.writestr("META-INF/MANIFEST.MF",
                             "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n"
                             "Implementation-Title: Titled App\r\n\r\n")
            archive.writestr("app/Main.class", b"\xca\xfe\xba\xbe")
        shutil.copy(ICON, os.path.join(self.scratch.work, "app.ico"))
        start = self.template.index(b"<START>")
        service_keys = [b"service=App", b"serviceaccount=virtual", b"servicestoptimeout=15"]
        cases = [
            ("plain", 'commandline=-jar "%EXEDIR%\\app.jar"\n', [b"servicedisplayname=App"]),
            ("jar inside", 'commandline=-Xmx1g -jar "%EXEPATH%" --flag\njar=app.jar\n',
             [b"servicedisplayname=App"]),
            ("branded", 'commandline=-jar "%EXEDIR%\\app.jar"\nicon=app.ico\n'
                        'product=Caf\u00e9 App\nversion=1.2\ndescription=Runs it\n',
             ["servicedisplayname=Caf\u00e9 App".encode(), b"servicedescription=Runs it"]),
            # The product the jar's title gives names the service too.
            ("jar alone", "jar=titled.jar\n", [b"servicedisplayname=Titled App"]),
        ]
        for what, config, named in cases:
            with self.subTest(config=what):
                for name in LAUNCHERS:
                    if self.scratch.exists(name):
                        os.remove(os.path.join(self.scratch.work, name))
                code, plain_out, _ = self.generate(config)
                self.assertEqual(0, code, plain_out)
                without = {name: self.scratch.read(name) for name in LAUNCHERS[:2]}
                self.assertFalse(self.scratch.exists("using_service.exe"))
                code, out, _ = self.generate(config + "service=App\n")
                self.assertEqual(0, code, out)
                self.assertEqual(plain_out, out)
                for name in LAUNCHERS[:2]:
                    self.assertEqual(without[name], self.scratch.read(name), name)
                java = self.scratch.read("using_java.exe")
                service = self.scratch.read("using_service.exe")
                checksum_at, subsystem_at = pe_fields(service)
                self.assertEqual(3, struct.unpack_from("<H", service, subsystem_at)[0])
                self.assertEqual(pe_checksum(service),
                                 struct.unpack_from("<I", service, checksum_at)[0])
                command, settings, end = room_settings(java, start)
                service_command, service_settings, service_end = room_settings(service, start)
                self.assertEqual(command, service_command)
                self.assertEqual(settings + service_keys + named, service_settings)
                self.assertEqual(bytes(ROOM_SIZE - (service_end - start)),
                                 service[service_end:start + ROOM_SIZE])
                if what in ("branded", "jar alone"):
                    # Each launcher's version information names its own file.
                    paths = [os.path.join(self.scratch.work, name)
                             for name in ("using_java.exe", "using_service.exe")]
                    version, strings = version_strings(self.extract(paths[0], 16))
                    self.assertEqual(
                        (version, dict(strings, OriginalFilename="using_service.exe",
                                       InternalName="using_service")),
                        version_strings(self.extract(paths[1], 16)))
                    self.assertEqual(self.extract(paths[0], 14, raw=False),
                                     self.extract(paths[1], 14, raw=False))
                    continue
                self.assertEqual(len(java), len(service))

                def outside(image):
                    return (image[:checksum_at] + image[checksum_at + 4:start] +
                            image[start + ROOM_SIZE:])
                self.assertEqual(outside(java), outside(service))

    def test_command_past_the_room_is_refused(self):
        room = 32768  # the room the template's build leaves, zeros after it not counted
        for length, fits in ((room - 11, True), (room - 10, False), (33000, False)):
            with self.subTest(length=length):
                code, out, _ = self.generate("commandline=" + "x" * length + "\n")
                if fits:
                    self.assertEqual(0, code, out)
                    for name in ("using_java.exe", "using_javaw.exe"):
                        os.remove(os.path.join(self.scratch.work, name))
                    continue
                self.assertEqual(EXIT_FAILURE, code, out)
                self.assertIn(on_stdout(
                    "The command line is too long for the launcher template. The launch "
                    "command \"javaw.exe \" + commandline and its terminating zero take %d "
                    "bytes; the template's command room holds %d bytes.\n")
                    % (length + 11, room), out)
                self.assertFalse(self.scratch.exists("using_java.exe"))
                self.assertFalse(self.scratch.exists("using_javaw.exe"))


class TemplateWithoutProgramTest(ToolCase):
    # The small template starts with "MZ" and holds no PE header.
    WHY = ("it is not a Windows program: no PE signature stands where its DOS header points "
           "(byte 0).")

    def test_template_that_is_no_program_cannot_be_branded(self):
        self.scratch.write("app.cfg", "commandline=-jar a.jar\nproduct=App\n")
        self.expect_failure(["-cfg", "app.cfg"], re.escape(
            "The launcher template cannot carry an icon or version information: " + self.WHY))
        self.expect_no_launchers()

    def test_template_that_is_no_program_cannot_take_a_jar(self):
        self.scratch.write("app.cfg", "commandline=-jar \"%EXEPATH%\"\njar=app.jar\n")
        self.expect_failure(["-cfg", "app.cfg"], re.escape(
            "The launcher template cannot take a jar inside its launchers: " + self.WHY))
        self.expect_no_launchers()


class EncodingTest(ToolCase):
    def test_byte_order_mark_is_skipped(self):
        self.scratch.write("app.cfg", b"\xef\xbb\xbfcommandline=-jar \xc3\xa9.jar\r\n")
        self.expect_output(["-cfg", "app.cfg"], 0, "Files generated.\n")
        self.assertEqual(patched(TEMPLATE, "java.exe ", "-jar \xc3\xa9.jar"),
                         self.scratch.read("using_java.exe"))

    def test_utf16_and_bad_utf8_are_refused(self):
        cases = [
            ("unicode.cfg", "commandline=-jar a.jar\r\n".encode("utf-16"),
             re.escape("The configuration file unicode.cfg is UTF-16 text (\"Unicode\" in "
                       "Notepad). Save it as UTF-8 and run again.")),
            ("latin1.cfg", b"commandline=-Dname=Caf\xe9 Main\n",
             re.escape("The value of commandline is not valid UTF-8: the byte 0xE9 at offset "
                       "10 of the value cannot stand there. Save the configuration file as "
                       "UTF-8.")),
        ]
        for name, content, pattern in cases:
            with self.subTest(config=name):
                self.scratch.write(name, content)
                self.expect_failure(["-cfg", name], pattern)
                self.expect_no_launchers()


if __name__ == "__main__":
    unittest.main(verbosity=2)
