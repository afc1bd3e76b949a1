"""End-to-end tests of the application's jar inside its launchers, with a
real Java (Debian's OpenJDK reads a launcher as a class path as Java on
Windows does), unzip and osslsigncode: the launcher is a zip file, Java runs
the application from it before and after signing, ZIP64 included, and bad
jars are refused before anything is written.

Settings as for test_tavo.py (LAUNCHER_TEMPLATE is needed).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_tavo import (EXIT_FAILURE, Scratch, on_stdout, pe_checksum, pe_fields,  # noqa: E402
                       version_strings)

REAL_TEMPLATE = os.environ.get("LAUNCHER_TEMPLATE")
TOOLS = ("java", "javac", "jar", "unzip", "osslsigncode", "openssl")
NAMES = ("using_java.exe", "using_javaw.exe")
SIGNING_NOTE = ("The jar is inside the launchers: Java finds it in a signed launcher only while "
                "the certificate table is at most 65,528 bytes (see the README).\n")

MAIN = """package com.example;
public class Main {
    public static void main(String[] args) throws Exception {
        System.out.println("args " + String.join(",", args));
        System.out.println("resource " + new String(
            Main.class.getResourceAsStream("/app.txt").readAllBytes()).trim());
        System.out.println("extra " + Class.forName("org.extra.Extra").getMethod("hello")
            .invoke(null));
        System.out.println("release " + Version.name());
    }
}
"""
VERSION_BASE = """package com.example;
class Version { static String name() { return "base"; } }
"""
VERSION_17 = """package com.example;
class Version { static String name() { return "17"; } }
"""
LONG_PACKAGE = "com.example.averyveryverylongpackagename.subpackage"
LONG_MAIN = """package %s;
public class MainApplication {
    public static void main(String[] args) {
        System.out.println("long " + String.join(",", args));
    }
}
""" % LONG_PACKAGE
EXTRA = """package org.extra;
public class Extra { public static String hello() { return "from lib/extra.jar"; } }
"""


def run(command, cwd=None):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


@unittest.skipUnless(REAL_TEMPLATE and all(shutil.which(t) for t in TOOLS),
                     "needs the launcher template, a JDK, unzip, osslsigncode and openssl")
class JarInsideTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp(prefix="tavo-jar-")

        def write(path, text):
            path = os.path.join(cls.build, path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

        write("src/com/example/Main.java", MAIN)
        write("src/com/example/Version.java", VERSION_BASE)
        write("v17/com/example/Version.java", VERSION_17)
        write("extra/org/extra/Extra.java", EXTRA)
        write("long/" + LONG_PACKAGE.replace(".", "/") + "/MainApplication.java", LONG_MAIN)
        write("classes/app.txt", "a resource\n")
        write("manifest.txt", "Main-Class: com.example.Main\nClass-Path: lib/extra.jar\n"
              "Multi-Release: true\nAdd-Opens: java.base/java.lang\n")
        for out, sources in (
                ("classes", ["src/com/example/Main.java", "src/com/example/Version.java"]),
                ("classes17", ["v17/com/example/Version.java"]),
                ("extraclasses", ["extra/org/extra/Extra.java"]),
                ("longclasses", ["long/" + LONG_PACKAGE.replace(".", "/") +
                                 "/MainApplication.java"])):
            code, text = run(["javac", "-d", os.path.join(cls.build, out)] +
                             [os.path.join(cls.build, s) for s in sources])
            assert code == 0, text
        code, text = run(["jar", "--create", "--file", "app.jar", "--manifest", "manifest.txt",
                          "-C", "classes", ".", "--release", "17", "-C", "classes17", "."],
                         cwd=cls.build)
        assert code == 0, text
        code, text = run(["jar", "--create", "--file", "extra.jar", "-C", "extraclasses", "."],
                         cwd=cls.build)
        assert code == 0, text
        cls.key = os.path.join(cls.build, "key.pem")
        cls.cert = os.path.join(cls.build, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                        "/CN=tavo test", "-days", "2", "-keyout", cls.key, "-out", cls.cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, ignore_errors=True)

    def setUp(self):
        with open(REAL_TEMPLATE, "rb") as f:
            self.scratch = Scratch(template=f.read())
        self.out = os.path.join(self.scratch.work, "out")
        os.makedirs(os.path.join(self.out, "lib"))
        shutil.copy(os.path.join(self.build, "extra.jar"), os.path.join(self.out, "lib"))

    def tearDown(self):
        self.scratch.close()

    def generate(self, jar, extra=""):
        shutil.copy(jar, os.path.join(self.scratch.work, "app.jar"))
        self.scratch.write("app.cfg", "commandline=-Xmx64m -jar \"%%EXEPATH%%\" one two\n"
                                      "outputdir=out\njar=app.jar\n%s" % extra)
        code, out, _ = self.scratch.run("-cfg", "app.cfg")
        self.assertEqual(0, code, out)
        self.assertIn(on_stdout(SIGNING_NOTE + "Files generated.\n"), out)

    def sign(self, name):
        launcher = os.path.join(self.out, name)
        signed = launcher + ".signed"
        code, text = run(["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-in",
                          launcher, "-out", signed])
        self.assertEqual(0, code, text)
        os.replace(signed, launcher)
        code, text = run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", launcher])
        self.assertIn("Signature verification: ok", text)
        self.assertNotIn("MISMATCH", text)

    def expect_runs(self, name, main="com.example.Main"):
        code, text = run(["java", "-cp", os.path.join(self.out, name), main, "x", "y"])
        self.assertEqual(0, code, text)
        self.assertEqual("args x,y\nresource a resource\nextra from lib/extra.jar\n"
                         "release 17\n", text)

    def test_the_launcher_is_the_application_before_and_after_signing(self):
        for extra in ("", "product=Jar App\nversion=1.2.3\nicon=app.ico\n"):
            with self.subTest(branded=bool(extra)):
                shutil.copy(os.path.join(os.path.dirname(__file__), "..", "..", "example",
                                         "app.ico"), self.scratch.work)
                self.generate(os.path.join(self.build, "app.jar"), extra)
                for name in NAMES:
                    launcher = os.path.join(self.out, name)
                    self.assertEqual(0, os.path.getsize(launcher) % 8)
                    code, text = run(["unzip", "-t", launcher])
                    self.assertEqual(0, code, text)
                    self.assertIn("No errors detected", text)
                    with open(launcher, "rb") as f:
                        image = f.read()
                    self.assertEqual(pe_checksum(image),
                                     struct.unpack_from("<I", image, pe_fields(image)[0])[0],
                                     "the checksum over the whole launcher, jar included")
                    self.assertIn(b"mainclass=com.example.Main\0", image)
                    self.assertIn(b"addopens=java.base/java.lang\0", image)
                    self.expect_runs(name)
                    self.sign(name)
                    self.expect_runs(name)

    def test_a_zip64_jar_before_and_after_signing(self):
        big = os.path.join(self.build, "big")
        if not os.path.exists(os.path.join(self.build, "big.jar")):
            shutil.copytree(os.path.join(self.build, "classes"), big)
            os.makedirs(os.path.join(big, "many"))
            for i in range(66000):
                with open(os.path.join(big, "many", "f%d" % i), "w") as f:
                    f.write(str(i))
            code, text = run(["jar", "--create", "--file", "big.jar", "--manifest",
                              "manifest.txt", "-C", "big", ".", "--release", "17", "-C",
                              "classes17", "."], cwd=self.build)
            self.assertEqual(0, code, text)
        self.generate(os.path.join(self.build, "big.jar"))
        for name in NAMES:
            code, text = run(["unzip", "-tq", os.path.join(self.out, name)])
            self.assertEqual(0, code, text)
            self.expect_runs(name)
        self.sign("using_javaw.exe")
        self.expect_runs("using_javaw.exe")

    def test_a_self_running_jar_with_a_stub_before_it(self):
        # As self-running jars are made: a script before the jar, the jar's
        # offsets counting from its own start.
        stubbed = os.path.join(self.build, "stubbed.jar")
        with open(os.path.join(self.build, "app.jar"), "rb") as f:
            jar = f.read()
        with open(stubbed, "wb") as f:
            f.write(b"#!/bin/sh\nexec java -jar \"$0\" \"$@\"\n" + jar)
        self.generate(stubbed)
        for name in NAMES:
            launcher = os.path.join(self.out, name)
            code, text = run(["unzip", "-t", launcher])
            self.assertEqual(0, code, text)
            self.assertNotIn("warning", text)
            self.expect_runs(name)

    def test_a_main_class_that_the_jar_tool_wraps(self):
        main = LONG_PACKAGE + ".MainApplication"
        self.assertGreater(len("Main-Class: " + main), 72)
        with open(os.path.join(self.build, "long.txt"), "w") as f:
            f.write("Main-Class: %s\n" % main)
        code, text = run(["jar", "--create", "--file", "long.jar", "--manifest", "long.txt",
                          "-C", "longclasses", "."], cwd=self.build)
        self.assertEqual(0, code, text)
        with zipfile.ZipFile(os.path.join(self.build, "long.jar")) as archive:
            manifest = archive.read("META-INF/MANIFEST.MF")
        self.assertIn(b"\r\n ", manifest, "the jar tool wraps the line")
        self.generate(os.path.join(self.build, "long.jar"))
        for name in NAMES:
            launcher = os.path.join(self.out, name)
            with open(launcher, "rb") as f:
                self.assertIn(b"mainclass=" + main.encode() + b"\0", f.read())
            code, text = run(["java", "-cp", launcher, main, "x"])
            self.assertEqual(0, code, text)
            self.assertEqual("long x\n", text)

    def test_bad_jars_are_refused_and_nothing_written(self):
        app = os.path.join(self.build, "app.jar")
        with open(app, "rb") as f:
            whole = f.read()
        no_main = os.path.join(self.build, "nomain.jar")
        splash = os.path.join(self.build, "splash.jar")
        for path, manifest in ((no_main, "Created-By: test\n"),
                               (splash, "Main-Class: com.example.Main\n"
                                        "SplashScreen-Image: splash.png\n")):
            with open(os.path.join(self.build, "m.txt"), "w") as f:
                f.write(manifest)
            code, text = run(["jar", "--create", "--file", path, "--manifest", "m.txt", "-C",
                              "classes", "."], cwd=self.build)
            self.assertEqual(0, code, text)
        cases = [
            ("not a zip", b"just some text", "it is not a zip file"),
            ("cut short", whole[:len(whole) - 30], "it is not a zip file"),
            ("no manifest", None, "it has no manifest"),
            ("no Main-Class", no_main, "its manifest names no Main-Class"),
            ("a splash screen", splash, "SplashScreen-Image"),
            ("a folder", "folder", "An error occured when trying to open the file for reading."),
            ("4 GiB with the program", "sparse",
             "using_java.exe would be 429[0-9]{7} bytes \\(the program [0-9]+, the jar's "
             "entries 429[0-9]{7}, its directory and end records [0-9]+\\): a launcher must "
             "stay under 4 GiB \\(4294967296 bytes\\)"),
        ]
        for what, content, message in cases:
            with self.subTest(jar=what):
                target = os.path.join(self.scratch.work, "app.jar")
                if os.path.isdir(target):
                    os.rmdir(target)
                elif os.path.exists(target):
                    os.remove(target)
                if content == "folder":
                    os.makedirs(target)
                elif content == "sparse":
                    # A self-running jar whose stub is 4 GiB of holes.
                    with open(target, "wb") as f:
                        f.truncate(1 << 32)
                        f.seek(1 << 32)
                        f.write(whole)
                elif content is None:
                    with zipfile.ZipFile(target, "w") as archive:
                        archive.writestr("a.txt", "a")
                        archive.writestr("b.txt", "b")
                elif isinstance(content, bytes):
                    with open(target, "wb") as f:
                        f.write(content)
                else:
                    shutil.copy(content, target)
                self.scratch.write("app.cfg", "commandline=-jar \"%EXEPATH%\"\noutputdir=out\n"
                                              "jar=app.jar\n")
                code, out, _ = self.scratch.run("-cfg", "app.cfg")
                self.assertEqual(EXIT_FAILURE, code, out)
                if content == "sparse":
                    self.assertRegex(out, message)
                    os.remove(target)
                else:
                    self.assertIn(on_stdout(message), out)
                self.assertEqual(["lib"], os.listdir(self.out))


@unittest.skipUnless(REAL_TEMPLATE and all(shutil.which(t) for t in ("javac", "jar", "wrestool")),
                     "needs the launcher template, a JDK and wrestool")
class JarAloneTest(unittest.TestCase):
    """jar=app.jar is a whole configuration: the launchers start the jar, and
    the version information comes from its manifest unless the
    configuration gives it."""

    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp(prefix="tavo-jar-alone-")
        with open(os.path.join(cls.build, "Main.java"), "w") as f:
            f.write("package com.example; public class Main { "
                    "public static void main(String[] args) {} }")
        code, text = run(["javac", "-d", os.path.join(cls.build, "classes"),
                          os.path.join(cls.build, "Main.java")])
        assert code == 0, text

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, ignore_errors=True)

    def make_jar(self, attributes):
        """A jar made by the JDK's jar tool with Main-Class and attributes."""
        with open(os.path.join(self.build, "m.txt"), "w", encoding="utf-8") as f:
            f.write("Main-Class: com.example.Main\n" + attributes)
        jar = os.path.join(self.build, "app.jar")
        if os.path.exists(jar):
            os.remove(jar)
        code, text = run(["jar", "--create", "--file", jar, "--manifest", "m.txt", "-C",
                          "classes", "."], cwd=self.build)
        self.assertEqual(0, code, text)
        return jar

    def generate(self, attributes, config="jar=app.jar\n"):
        """tavo's output after the banner and the launchers, for a jar with
        attributes in its manifest."""
        with open(REAL_TEMPLATE, "rb") as f:
            self.template = f.read()
        scratch = Scratch(template=self.template)
        self.addCleanup(scratch.close)
        shutil.copy(self.make_jar(attributes), os.path.join(scratch.work, "app.jar"))
        scratch.write("app.cfg", config.encode("utf-8"))
        code, out, _ = scratch.run("-cfg", "app.cfg")
        out = out.encode("latin-1").decode("utf-8")
        self.assertEqual(0, code, out)
        launchers = {}
        for name in NAMES:
            path = os.path.join(scratch.work, name)
            with open(path, "rb") as f:
                launchers[name] = (path, f.read())
        return out[out.index("\n", out.index("\n", out.index("\n") + 1) + 1) + 1:], launchers

    def version_information(self, path):
        done = subprocess.run(["wrestool", "-x", "--type=16", "--raw", path],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(0, done.returncode, done.stderr)
        return version_strings(done.stdout)

    def test_a_jar_alone_with_the_version_information_of_its_manifest(self):
        cases = [
            ("plain", "Implementation-Title: My App\nImplementation-Version: 2.4.1\n"
             "Implementation-Vendor: Example Corp\n",
             (2, 4, 1, 0), {"ProductName": "My App", "FileDescription": "My App",
                            "ProductVersion": "2.4.1", "FileVersion": "2.4.1",
                            "CompanyName": "Example Corp"},
             'product "My App" from the jar\'s Implementation-Title.\n'
             'version "2.4.1" (2.4.1.0) from the jar\'s Implementation-Version.\n'
             'company "Example Corp" from the jar\'s Implementation-Vendor.\n'),
            ("a snapshot", "Implementation-Version: 2.4.1-SNAPSHOT\n",
             (2, 4, 1, 0), {"FileDescription": "Java application launcher",
                            "ProductVersion": "2.4.1-SNAPSHOT", "FileVersion": "2.4.1-SNAPSHOT"},
             'version "2.4.1-SNAPSHOT" (2.4.1.0) from the jar\'s Implementation-Version.\n'),
            ("a beta with blanks", "Implementation-Version:   3.0-beta1 \t\n",
             (3, 0, 0, 0), {"FileDescription": "Java application launcher",
                            "ProductVersion": "3.0-beta1", "FileVersion": "3.0-beta1"},
             'version "3.0-beta1" (3.0.0.0) from the jar\'s Implementation-Version.\n'),
            ("a title that is not ASCII", "implementation-title: Caf\u00e9 \u03a9mega\n",
             (0, 0, 0, 0), {"ProductName": "Caf\u00e9 \u03a9mega",
                            "FileDescription": "Caf\u00e9 \u03a9mega"},
             'product "Caf\u00e9 \u03a9mega" from the jar\'s Implementation-Title.\n'),
            ("values that cannot be used",
             "Implementation-Version: v1.0\nImplementation-Title: Five\n"
             "Implementation-Vendor: 65536\nImplementation-Vendor: Last Vendor\n",
             (0, 0, 0, 0), {"ProductName": "Five", "FileDescription": "Five",
                            "CompanyName": "Last Vendor"},
             'product "Five" from the jar\'s Implementation-Title.\n'
             'The jar\'s Implementation-Version "v1.0" is left out: it does not start with a '
             'number.\n'
             'company "Last Vendor" from the jar\'s Implementation-Vendor.\n'),
            ("a version too large", "Implementation-Version: 65536.1\n", None, None,
             'The jar\'s Implementation-Version "65536.1" is left out: its number 65536 is '
             'above 65535.\n'),
            ("no attributes", "Created-By: test\n", None, None, ""),
        ]
        for what, attributes, version, strings, lines in cases:
            with self.subTest(manifest=what):
                out, launchers = self.generate(attributes)
                self.assertEqual(on_stdout(lines + SIGNING_NOTE + "Files generated.\n"), out)
                start = self.template.index(b"<START>")
                for name, (path, image) in launchers.items():
                    prefix = b"java.exe " if name == "using_java.exe" else b"javaw.exe "
                    room = prefix + b'-jar "%EXEPATH%"\0TAVO1\0localoptions=false\0' \
                        b"mainclass=com.example.Main\0\0"
                    self.assertEqual(room, image[start:start + len(room)], name)
                    got_version, got_strings = self.version_information(path)
                    if version is None:
                        template_strings = self.version_information(REAL_TEMPLATE)[1]
                        self.assertEqual(template_strings, got_strings, name)
                        continue
                    self.assertEqual(version, got_version, name)
                    expected = dict(strings, InternalName=name[:-4], OriginalFilename=name)
                    self.assertEqual(expected, got_strings, name)

    def test_the_configuration_wins(self):
        manifest = ("Implementation-Title: Manifest App\nImplementation-Version: 2.4.1\n"
                    "Implementation-Vendor: Manifest Corp\n")
        cases = [
            ("commandline=-Xmx64m -jar \"%EXEPATH%\" --flag\njar=app.jar\n",
             (2, 4, 1, 0), "Manifest App", "2.4.1", "Manifest Corp",
             'product "Manifest App" from the jar\'s Implementation-Title.\n'
             'version "2.4.1" (2.4.1.0) from the jar\'s Implementation-Version.\n'
             'company "Manifest Corp" from the jar\'s Implementation-Vendor.\n'),
            ("jar=app.jar\nproduct=Own\nversion=5.6\n", (5, 6, 0, 0), "Own", "5.6",
             "Manifest Corp",
             'company "Manifest Corp" from the jar\'s Implementation-Vendor.\n'),
            ("jar=app.jar\nproduct=Own\nversion=5.6\ncompany=Own Corp\n", (5, 6, 0, 0), "Own",
             "5.6", "Own Corp", ""),
        ]
        for config, version, product, text, company, lines in cases:
            with self.subTest(config=config):
                out, launchers = self.generate(manifest, config)
                self.assertEqual(on_stdout(lines + SIGNING_NOTE + "Files generated.\n"), out)
                for name, (path, image) in launchers.items():
                    got_version, strings = self.version_information(path)
                    self.assertEqual(version, got_version, name)
                    self.assertEqual((product, text, company),
                                     (strings["ProductName"], strings["ProductVersion"],
                                      strings["CompanyName"]), name)
                if "commandline" in config:
                    self.assertIn(b'javaw.exe -Xmx64m -jar "%EXEPATH%" --flag\0',
                                  launchers["using_javaw.exe"][1])

    def test_a_configured_value_is_refused_as_before(self):
        with open(REAL_TEMPLATE, "rb") as f:
            scratch = Scratch(template=f.read())
        self.addCleanup(scratch.close)
        shutil.copy(self.make_jar("Implementation-Version: 1.0-beta\n"),
                    os.path.join(scratch.work, "app.jar"))
        scratch.write("app.cfg", "jar=app.jar\nversion=1.0-beta\n")
        code, out, _ = scratch.run("-cfg", "app.cfg")
        self.assertEqual(EXIT_FAILURE, code, out)
        self.assertIn(on_stdout("The value of version is not 1 to 4 numbers from 0 to 65535 "
                                "separated by dots, such as 2.1.0: 1.0-beta\n"), out)
        self.assertEqual(["app.cfg", "app.jar"], sorted(os.listdir(scratch.work)))


PROBE = """package probe;
class Probe {
    static final String[] PAIRS = {"java.base/java.lang", "java.base/java.util",
        "java.base/java.time", "java.base/jdk.internal.misc", "java.base/sun.nio.ch",
        "java.desktop/sun.awt"};
    static void report(Class<?> main) {
        System.out.println("main " + main.getName());
        Module me = Probe.class.getModule();
        for (String pair : PAIRS) {
            String[] s = pair.split("/");
            Module m = ModuleLayer.boot().findModule(s[0]).orElseThrow();
            System.out.println(pair + " open " + m.isOpen(s[1], me) + " exported "
                + m.isExported(s[1], me));
        }
    }
}
"""
PROBE_MAIN = """package probe;
public class %s { public static void main(String[] args) { Probe.report(%s.class); } }
"""


def setting(image, key):
    """The value of a launcher setting, or None."""
    at = image.find(b"\0" + key.encode() + b"=")
    if at < 0:
        return None
    start = at + len(key) + 2
    return image[start:image.index(b"\0", start)].decode()


@unittest.skipUnless(REAL_TEMPLATE and all(shutil.which(t) for t in ("java", "javac")),
                     "needs the launcher template and a JDK")
class ManifestAsJavaReadsItTest(unittest.TestCase):
    """Java is the oracle: each manifest goes into a jar that java -jar runs
    (a probe that prints its class and which packages are open and exported
    to it) and into the launchers; the launcher's settings, turned into the
    options the launcher gives Java, must make java -cp print the same, and
    a jar java -jar refuses must be refused."""

    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp(prefix="tavo-manifest-")
        sources = {"Probe.java": PROBE, "A.java": PROBE_MAIN % ("A", "A"),
                   "B.java": PROBE_MAIN % ("B", "B")}
        for name, text in sources.items():
            with open(os.path.join(cls.build, name), "w") as f:
                f.write(text)
        code, text = run(["javac", "-d", os.path.join(cls.build, "classes")] +
                         [os.path.join(cls.build, n) for n in sources])
        assert code == 0, text
        cls.classes = {}
        for name in ("Probe", "A", "B"):
            with open(os.path.join(cls.build, "classes", "probe", name + ".class"), "rb") as f:
                cls.classes["probe/%s.class" % name] = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, ignore_errors=True)

    def java(self, *args):
        done = subprocess.run(["java"] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_the_launchers_start_what_java_jar_starts(self):
        sections = "".join("Name: probe/gen/C%d.class\r\nSHA-256-Digest: %s\r\n\r\n" %
                           (i, "%044d" % i) for i in range(15000))
        cases = [
            ("plain", "Manifest-Version: 1.0\r\nMain-Class: probe.A\r\n"),
            ("the last Main-Class", "Main-Class: probe.A\r\nMain-Class: probe.B\r\n"),
            ("a name in capitals", "MAIN-CLASS: probe.B\r\n"),
            ("a trailing blank", "Main-Class: probe.A \r\n"),
            ("a trailing tab", "Main-Class: probe.B\t\n"),
            ("slashes", "Main-Class: probe/A\r\n"),
            ("a continuation line", "Main-Class: pro\r\n be.B\r\n"),
            ("Add-Opens without a package",
             "Main-Class: probe.A\r\nAdd-Opens: java.base\r\n"),
            ("Add-Opens as Java splits it",
             "Main-Class: probe.A\r\nAdd-Opens: java.base/java.util/  java.base/java.time=x "
             "/java.lang java.base/ \tjava.base/jdk.internal.misc\t java.base/no.such "
             "java.base//sun.nio.ch\r\n"),
            ("the last Add-Opens", "Main-Class: probe.A\r\nAdd-Opens: java.base/java.util\r\n"
             "add-opens: java.base/java.time\r\n"),
            ("Add-Exports", "Main-Class: probe.B\r\nAdd-Exports: java.desktop/sun.awt "
             "java.base/sun.nio.ch java.desktop\r\n"),
            ("a last line without its line end",
             "Main-Class: probe.A\r\nAdd-Opens: java.base/java.util"),
            ("a manifest of 2 MB", "Main-Class: probe.B\r\nAdd-Opens: java.base/java.util"
             "\r\n\r\n" + sections),
            ("a line without a colon", "Main-Class: probe.A\r\nAdd-Opens java.base/java.util\r\n"),
            ("a line of 512 bytes", "Main-Class: probe.A\r\nX-Long: " + "x" * 504 + "\r\n"),
            ("a line of 511 bytes", "Main-Class: probe.A\r\nX-Long: " + "x" * 503 + "\n"),
            ("CR LF past the line buffer", "X-Long: " + "x" * 503 + "\r\nMain-Class: probe.A\r\n"),
            ("a section without Name", "Main-Class: probe.A\r\n\r\nFoo: bar\r\n"),
            ("a blank in a name", "Main-Class: probe.A\r\nBad Name: x\r\n"),
            ("a continuation of nothing", " x\r\nMain-Class: probe.A\r\n"),
        ]
        for what, manifest in cases:
            with self.subTest(manifest=what):
                jar = os.path.join(self.build, "case.jar")
                with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED) as archive:
                    archive.writestr("META-INF/MANIFEST.MF", manifest.encode())
                    for name, data in self.classes.items():
                        archive.writestr(name, data)
                expected = self.java("-jar", jar)
                with open(REAL_TEMPLATE, "rb") as f:
                    scratch = Scratch(template=f.read())
                try:
                    shutil.copy(jar, os.path.join(scratch.work, "app.jar"))
                    scratch.write("app.cfg", "commandline=-jar \"%EXEPATH%\"\noutputdir=out\n"
                                             "jar=app.jar\n")
                    os.makedirs(os.path.join(scratch.work, "out"))
                    code, out, _ = scratch.run("-cfg", "app.cfg")
                    if expected[0] != 0:
                        self.assertEqual(EXIT_FAILURE, code, out + expected[2])
                        self.assertEqual([], os.listdir(os.path.join(scratch.work, "out")))
                        continue
                    self.assertEqual(0, code, out)
                    self.assertIn("main probe.", expected[1])
                    launcher = os.path.join(scratch.work, "out", "using_java.exe")
                    with open(launcher, "rb") as f:
                        image = f.read()
                    options = []
                    for key, option in (("addopens", "--add-opens"),
                                        ("addexports", "--add-exports")):
                        for pair in (setting(image, key) or "").split():
                            options += [option, pair + "=ALL-UNNAMED"]
                    actual = self.java(*(options + ["-cp", launcher,
                                                    setting(image, "mainclass")]))
                    self.assertEqual((0, expected[1]), actual[:2], actual[2])
                finally:
                    scratch.close()


if __name__ == "__main__":
    unittest.main()
