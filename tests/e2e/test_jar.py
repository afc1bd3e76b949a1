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
from test_tavo import EXIT_FAILURE, Scratch, on_stdout, pe_checksum, pe_fields  # noqa: E402

REAL_TEMPLATE = os.environ.get("LAUNCHER_TEMPLATE")
TOOLS = ("java", "javac", "jar", "unzip", "osslsigncode", "openssl")
NAMES = ("using_java.exe", "using_javaw.exe")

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
                self.assertIn(on_stdout(message), out)
                self.assertEqual(["lib"], os.listdir(self.out))


if __name__ == "__main__":
    unittest.main()
