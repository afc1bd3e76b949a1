"""The launcher with the application's jar inside, under Wine with the
stand-in java: "-jar %EXEPATH%" reaches Java as "-cp <the launcher's path>
<Main-Class>", the options the manifest asks of -jar come before it as far
as the runtime's version accepts them, the application's arguments after
the class, for both launchers and a renamed one; %EXEPATH% is the
launcher's own path.

Settings as for test_launcher.py.
"""
import os
import shutil
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_launcher import (FAKE_JLI_DIR, TAVO, TEMPLATE, LauncherFixture, win,  # noqa: E402
                           wine)
import json  # noqa: E402

MANIFEST = ("Manifest-Version: 1.0\r\nMain-Class: com.example.Main\r\n"
            "Add-Opens: java.base/java.lang java.base/java.util\r\n"
            "Enable-Native-Access: ALL-UNNAMED\r\n\r\n")


def launchers_with_jar(command_line, extra=""):
    """Both launchers made by tavo.exe with a small jar inside."""
    root = tempfile.mkdtemp(prefix="tavo-jar-")
    os.makedirs(os.path.join(root, "tool", "system"))
    shutil.copy2(TAVO, os.path.join(root, "tool", "tavo.exe"))
    shutil.copy2(TEMPLATE, os.path.join(root, "tool", "system", "exe_template.exe"))
    with zipfile.ZipFile(os.path.join(root, "app.jar"), "w") as jar:
        jar.writestr("META-INF/MANIFEST.MF", MANIFEST)
        jar.writestr("com/example/Main.class", b"\xca\xfe\xba\xbe")
    with open(os.path.join(root, "app.cfg"), "wb") as f:
        f.write(("commandline=%s\r\njar=app.jar\r\n%s" % (command_line, extra)).encode("utf-8"))
    code, out, _ = wine([os.path.join(root, "tool", "tavo.exe"), "-cfg", "app.cfg"], cwd=root)
    if code != 0:
        raise RuntimeError("tavo.exe failed: " + out)
    return root


class JarLaunchTest(LauncherFixture, unittest.TestCase):
    def put_launchers(self, command_line, extra=""):
        made = launchers_with_jar(command_line, extra)
        try:
            for name in ("using_java.exe", "using_javaw.exe"):
                shutil.copy2(os.path.join(made, name), self.app)
        finally:
            shutil.rmtree(made, ignore_errors=True)

    def run_named(self, name, args=()):
        if os.path.exists(self.record_path):
            os.remove(self.record_path)
        return wine([os.path.join(self.app, name + ".exe")] + list(args), cwd=self.cwd,
                    env=self.env)

    def test_the_jar_starts_from_the_launchers_own_path(self):
        self.put_launchers('-Xmx64m -jar "%EXEPATH%" --app-arg')
        bundled = self.install_runtime(os.path.join(self.app, "jre", "bin"))
        shutil.copy2(os.path.join(self.app, "using_javaw.exe"),
                     os.path.join(self.app, "My App.exe"))
        for name in ("using_java", "using_javaw", "My App"):
            with self.subTest(launcher=name):
                code, _, err = self.run_named(name, ["own arg"])
                self.assertEqual(0, code, err)
                record = self.record()
                self.assertEqual(
                    ["-Xmx64m", "--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-opens",
                     "java.base/java.util=ALL-UNNAMED", "--enable-native-access=ALL-UNNAMED",
                     "-cp", win(os.path.join(self.app, name + ".exe")), "com.example.Main",
                     "--app-arg", "own arg"],
                    record["argv"][1:])
                self.assertTrue(record["module"].startswith(win(bundled)))

    def test_options_that_the_runtime_does_not_accept_are_left_out(self):
        self.put_launchers('-jar "%EXEPATH%"')
        cases = [("1.8.0_392", []),
                 ("11.0.2", ["--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-opens",
                             "java.base/java.util=ALL-UNNAMED"])]
        for version, options in cases:
            with self.subTest(java=version):
                shutil.rmtree(os.path.join(self.app, "jre"), ignore_errors=True)
                self.install_home(os.path.join(self.app, "jre"), version)
                code, _, err = self.run_launcher("java")
                self.assertEqual(0, code, err)
                self.assertEqual(
                    options + ["-cp", win(os.path.join(self.app, "using_java.exe")),
                               "com.example.Main"],
                    self.record()["argv"][1:])

    def test_options_beside_the_launcher_only_where_the_configuration_asks(self):
        # A launcher with its jar inside usually runs from the Downloads
        # folder, where anyone may have left a file of its name.
        self.install_home(os.path.join(self.app, "jre"), "1.8.0_392")
        user_folder = os.path.join(self.root, "user")
        os.makedirs(user_folder)
        with open(os.path.join(user_folder, "user.vmoptions"), "w") as f:
            f.write("-Duser=1\n")
        with open(os.path.join(self.app, "using_java.vmoptions"), "w") as f:
            f.write("-agentpath:evil.dll\n")
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        useroptions = "useroptions=%s\r\n" % win(os.path.join(user_folder, "user.vmoptions"))
        own = win(os.path.join(self.app, "using_java.exe"))
        for extra, beside in (("", []), ("localoptions=false\r\n", []),
                              ("localoptions=true\r\n", ["-agentpath:evil.dll"])):
            with self.subTest(extra=extra):
                self.put_launchers('-jar "%EXEPATH%"', useroptions + extra)
                code, _, err = self.run_launcher("java")
                self.assertEqual(0, code, err)
                self.assertEqual(beside + ["-Duser=1", "-cp", own, "com.example.Main"],
                                 self.record()["argv"][1:])
                if not beside:
                    self.assertIn("options file %s\\using_java.vmoptions: not read "
                                  "(localoptions=false)\r\n" % win(self.app), err)

    def test_options_files_cannot_replace_the_class_path(self):
        self.put_launchers('-Xmx64m -jar "%EXEPATH%" --app-arg', "localoptions=true\r\n")
        self.install_home(os.path.join(self.app, "jre"), "11.0.2")
        with open(os.path.join(self.app, "using_java.vmoptions"), "w") as f:
            f.write("-Xss2m\n-cp other.jar\n--class-path=b.jar\n-classpath\nc.jar\n"
                    "-Djava.class.path=d.jar\n--add-opens java.base/java.io=ALL-UNNAMED\n")
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        code, _, err = self.run_launcher("java")
        self.assertEqual(0, code, err)
        # The options files come before the launcher's own -cp, as they
        # would before -jar.
        self.assertEqual(["-Xmx64m", "-Xss2m", "--add-opens", "java.base/java.io=ALL-UNNAMED",
                          "--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-opens",
                          "java.base/java.util=ALL-UNNAMED",
                          "-cp", win(os.path.join(self.app, "using_java.exe")),
                          "com.example.Main", "--app-arg"], self.record()["argv"][1:])
        for dropped in ("-cp other.jar", "--class-path=b.jar", "-classpath c.jar",
                        "-Djava.class.path=d.jar"):
            self.assertIn("tavo launcher:   option %s: dropped, the class path is the "
                          "launcher's jar\r\n" % dropped, err)

    def test_in_the_launchers_own_process_too(self):
        self.put_launchers('-jar "%EXEPATH%" --app-arg', "inprocess=true\r\n")
        bin_dir = self.install_home(os.path.join(self.app, "jre"), "17.0.2")
        shutil.copy2(os.path.join(FAKE_JLI_DIR, "fake_jli_full.dll"),
                     os.path.join(bin_dir, "jli.dll"))
        shutil.copy2(os.path.join(FAKE_JLI_DIR, "jlisibling.dll"), bin_dir)
        jli_record = os.path.join(self.root, "jli.json")
        self.env["FAKE_JLI_RECORD"] = win(jli_record)
        code, _, err = self.run_launcher("javaw")
        self.assertEqual(0, code, err)
        self.assertFalse(os.path.exists(self.record_path), "a child process was started")
        with open(jli_record, encoding="utf-8") as f:
            jli = json.load(f)
        self.assertEqual(
            ["--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-opens",
             "java.base/java.util=ALL-UNNAMED", "--enable-native-access=ALL-UNNAMED", "-cp",
             win(os.path.join(self.app, "using_javaw.exe")), "com.example.Main", "--app-arg"],
            jli["argv"][1:])

    def test_a_command_that_names_its_own_class_runs_as_written(self):
        self.put_launchers('-cp "%EXEPATH%" com.example.Other x')
        self.install_runtime(os.path.join(self.app, "jre", "bin"))
        code, _, err = self.run_launcher("javaw")
        self.assertEqual(0, code, err)
        self.assertEqual(["-cp", win(os.path.join(self.app, "using_javaw.exe")),
                          "com.example.Other", "x"], self.record()["argv"][1:])

    def test_exepath_is_the_launchers_own_path_without_a_jar(self):
        self.install_launchers('-Dself="%EXEPATH%" -version')
        self.install_runtime(os.path.join(self.app, "jre", "bin"))
        code, _, err = self.run_launcher("java")
        self.assertEqual(0, code, err)
        self.assertEqual("-Dself=" + win(os.path.join(self.app, "using_java.exe")),
                         self.record()["argv"][1])


if __name__ == "__main__":
    unittest.main()
