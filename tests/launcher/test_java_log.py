"""Tests under Wine of what the launchers do around Java's run: the
windowless launcher's log of Java's output and the box (here: standard
error) when Java fails, the user's own options file, and the restart on
request. The fake java writes lines, fills its output, exits with chosen
codes and records each start (see fake_java.cpp).

Settings come from the environment, as for test_launcher.py.
"""
import json
import os
import re
import shutil
import subprocess
import time
import unittest

from test_launcher import (BRANDING, FAKE_JLI_DIR, RUNNER, LauncherFixture, generated_launchers,
                           wine_prefix, win)

LOG_LIMIT = 10 * 1024 * 1024
LOG_SLACK = 64 * 1024  # what the log may hold past its limit

_folders = {}


def here(windows_path):
    """The path on this machine of a path under Wine's drive C: or Z:."""
    drive, rest = windows_path[0].lower(), windows_path[3:].replace("\\", "/")
    return "/" + rest if drive == "z" else os.path.join(wine_prefix(), "drive_%s" % drive, rest)


def user_folder(name, fixture):
    """LOCALAPPDATA or APPDATA as Wine sets them for a program (it does not
    take them from the environment): (the Windows path, the path here)."""
    if not _folders:
        fixture.install_launchers("-version")
        code, _, err = fixture.run_launcher("java")
        fixture.assertEqual(0, code, err)
        _folders.update(fixture.record()["env"])
    return _folders[name], here(_folders[name])


class JavaRunFixture(LauncherFixture):
    """A launcher of a name of its own (so its log has a folder of its own),
    a fake runtime beside it, and runs with chosen standard handles."""

    def setUp(self):
        super().setUp()
        self.install_runtime(os.path.join(self.app, "jre", "bin"))
        self.name = "logtest-" + os.path.basename(self.root).split("-")[-1]
        local, self.local = user_folder("LOCALAPPDATA", self)
        self.log_folder = os.path.join(self.local, self.name)
        self.addCleanup(shutil.rmtree, self.log_folder, True)
        self.log = os.path.join(self.log_folder, self.name + ".log")
        self.log_win = "%s\\%s\\%s.log" % (local, self.name, self.name)

    def install_named(self, command_line, settings="", kind="javaw"):
        console, windowless = generated_launchers(command_line, settings)
        shutil.copy2(windowless if kind == "javaw" else console,
                     os.path.join(self.app, self.name + ".exe"))

    def run_named(self, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, args=()):
        """Runs the launcher with its standard output and error as given
        (DEVNULL: neither a file nor a pipe, as for a double-click); its exit
        code, output and error."""
        if os.path.exists(self.record_path):
            os.remove(self.record_path)
        done = subprocess.run([RUNNER, os.path.join(self.app, self.name + ".exe")] + list(args),
                              cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=stdout, stderr=stderr, timeout=180)
        decode = (lambda b: b.decode("utf-8", "replace") if b is not None else "")
        return done.returncode, decode(done.stdout), decode(done.stderr)

    def install_jli_runtime(self):
        """A bundled Java 17 with the stand-in jli.dll; returns the path of
        the record the library writes when it is called."""
        bin_dir = self.install_home(os.path.join(self.app, "jre"), "17.0.2")
        shutil.copy2(os.path.join(FAKE_JLI_DIR, "fake_jli_full.dll"),
                     os.path.join(bin_dir, "jli.dll"))
        shutil.copy2(os.path.join(FAKE_JLI_DIR, "jlisibling.dll"), bin_dir)
        jli_record = os.path.join(self.root, "jli.json")
        self.env["FAKE_JLI_RECORD"] = win(jli_record)
        return jli_record

    def read(self, path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def failure(self, code, lines, path=None):
        """The message for Java's failure, as the launcher writes it."""
        shown = (" Its last output:\r\n\r\n" + "\r\n".join(lines)) if lines else \
            " It wrote nothing."
        return ("The application ended with exit code %d.%s\r\n\r\nAll its output is in %s\r\n"
                % (code, shown, path or self.log_win))


class JavaLogTest(JavaRunFixture, unittest.TestCase):

    def test_java_that_fails_shows_its_last_lines_the_code_and_the_log(self):
        self.install_named("-jar app.jar")
        lines = ["line %d" % i for i in range(1, 26)]
        self.env["FAKE_JAVA_LINES"] = "|".join(lines)
        self.env["FAKE_JAVA_LINES_TO"] = "out"  # standard error is the test's pipe
        self.env["FAKE_JAVA_EXIT"] = "1"
        debug = os.path.join(self.root, "debug.log")
        self.env["TAVO_LAUNCHER_DEBUG"] = win(debug)
        for no_dialog in ("1", None):
            with self.subTest(no_dialog=no_dialog):
                # Without the variable, standard error redirected to a pipe
                # takes the message instead of a box, as for the launcher's own.
                if no_dialog is None:
                    del self.env["TAVO_LAUNCHER_NO_DIALOG"]
                code, _, err = self.run_named()
                self.assertEqual(1, code, err)
                expected = self.failure(1, lines[5:])
                self.assertEqual(expected, err)
                record = self.record()
                # Java writes into a pipe that the launcher copies into the log.
                self.assertEqual(("pipe", ""), (record["stdoutType"], record["stdoutPath"]))
                log = self.read(self.log)
                self.assertTrue(log.startswith("fake java ran\n" + "\r\n".join(lines) + "\r\n"),
                                log)
                self.assertTrue(log.endswith(expected), log)
        self.assertIn("tavo launcher: Java's log: %s\r\n" % self.log_win, self.read(debug))

    def test_both_of_javas_handles_go_to_the_log_where_neither_is_redirected(self):
        self.install_named("-jar app.jar")
        self.env["FAKE_JAVA_LINES"] = "Exception in thread \"main\" java.lang.Error: boom"
        self.env["FAKE_JAVA_EXIT"] = "3"
        code, _, _ = self.run_named(stderr=subprocess.DEVNULL)
        self.assertEqual(3, code)
        record = self.record()
        self.assertEqual(["pipe"] * 2, [record["stdoutType"], record["stderrType"]])
        self.assertEqual("fake java ran\nException in thread \"main\" java.lang.Error: boom\r\n" +
                         self.failure(3, ["fake java ran", "Exception in thread \"main\" "
                                          "java.lang.Error: boom"]), self.read(self.log))

    def test_java_that_runs_fine_leaves_only_its_output(self):
        self.install_named("-jar app.jar")
        code, _, err = self.run_named()
        self.assertEqual((0, ""), (code, err))
        self.assertEqual("fake java ran\n", self.read(self.log))

    def test_redirected_handles_are_javas_and_no_log_is_made(self):
        self.install_named("-jar app.jar")
        self.env["FAKE_JAVA_EXIT"] = "1"
        code, out, err = self.run_named(stdout=subprocess.PIPE)
        self.assertEqual((1, "fake java ran\n", ""), (code, out, err))
        self.assertFalse(os.path.exists(self.log_folder))

    def test_the_previous_run_is_kept_and_a_log_in_use_left_alone(self):
        self.install_named("-jar app.jar")
        self.env["FAKE_JAVA_LINES_TO"] = "out"
        for run in ("first", "second"):
            self.env["FAKE_JAVA_LINES"] = run
            self.assertEqual(0, self.run_named()[0])
        self.assertEqual("fake java ran\nsecond\r\n", self.read(self.log))
        self.assertEqual("fake java ran\nfirst\r\n", self.read(self.log[:-4] + ".1.log"))
        # A running copy holds the log: a second start writes one of its own.
        self.env["FAKE_JAVA_LINES"] = "running"
        self.env["FAKE_JAVA_SLEEP"] = "8000"
        os.remove(self.record_path)
        running = subprocess.Popen([RUNNER, os.path.join(self.app, self.name + ".exe")],
                                   cwd=self.cwd, env=dict(self.env), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 60
            while (not os.path.exists(self.record_path) and running.poll() is None and
                   time.time() < deadline):
                time.sleep(0.05)
            self.assertTrue(os.path.exists(self.record_path),
                            "java did not start; the launcher's exit code: %s" % running.poll())
            del self.env["FAKE_JAVA_SLEEP"]
            self.env["FAKE_JAVA_LINES"] = "beside it"
            self.env["FAKE_JAVA_RECORD"] = win(os.path.join(self.root, "second.json"))
            code, _, err = self.run_named()
            self.assertEqual(0, code, err)
            own = [name for name in os.listdir(self.log_folder)
                   if re.match(r"^%s\.\d+\.log$" % re.escape(self.name), name) and
                   name != self.name + ".1.log"]
            self.assertEqual(1, len(own), os.listdir(self.log_folder))
            self.assertEqual("fake java ran\nbeside it\r\n",
                             self.read(os.path.join(self.log_folder, own[0])))
            self.assertEqual("fake java ran\nrunning\r\n", self.read(self.log))
            self.assertEqual("fake java ran\nsecond\r\n", self.read(self.log[:-4] + ".1.log"))
        finally:
            running.wait(timeout=60)

    def test_a_burst_of_output_leaves_the_log_within_its_limit(self):
        self.install_named("-jar app.jar")
        self.env["FAKE_JAVA_FILL_MIB"] = "25"
        code, _, err = self.run_named()
        self.assertEqual(0, code, err)
        size = os.path.getsize(self.log)
        self.assertLessEqual(size, LOG_LIMIT + LOG_SLACK)
        self.assertGreaterEqual(size, LOG_LIMIT // 2)
        # The log keeps the last of what Java wrote.
        with open(self.log, "rb") as f:
            f.seek(size - 2048)
            self.assertTrue(f.read().endswith(b"f" * 1023 + b"\nfake java ran\n"))

    def test_what_javas_children_write_after_the_launcher_is_gone_goes_nowhere(self):
        self.install_named("-jar app.jar")
        go = os.path.join(self.root, "go")
        done = os.path.join(self.root, "late.txt")
        self.env["FAKE_JAVA_GRANDCHILD_MIB"] = "12"
        self.env["FAKE_JAVA_GO"] = win(go)
        self.env["FAKE_JAVA_LATE_DONE"] = win(done)
        # Standard error not the test's pipe, which the child would hold.
        code, _, _ = self.run_named(stderr=subprocess.DEVNULL)
        self.assertEqual(0, code)
        with open(go, "w"):
            pass
        deadline = time.time() + 120
        while not os.path.exists(done) and time.time() < deadline:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(done), "the child of Java did not finish")
        self.assertLessEqual(os.path.getsize(self.log), LOG_LIMIT + LOG_SLACK)
        self.assertTrue(self.read(self.log).startswith("fake java ran\n"))

    def test_lines_outside_ascii_in_utf8_or_the_ansi_code_page(self):
        self.install_named("-jar app.jar")
        self.env["FAKE_JAVA_LINES_TO"] = "out"
        self.env["FAKE_JAVA_EXIT"] = "2"
        for page, line in ((None, "Gr\u00fc\u00dfe \u03a9 \u65e5\u672c"), ("1252", "Gr\u00fc\u00dfe")):
            with self.subTest(code_page=page):
                self.env["FAKE_JAVA_LINES"] = line
                if page:
                    self.env["FAKE_JAVA_LINES_CODEPAGE"] = page
                code, _, err = self.run_named()
                self.assertEqual(2, code, err)
                self.assertEqual(self.failure(2, ["fake java ran", line]), err)

    def test_the_box_shows_the_end_of_a_long_last_line_and_no_control_characters(self):
        self.install_named("-jar app.jar")
        self.env["FAKE_JAVA_LINES_TO"] = "out"
        self.env["FAKE_JAVA_EXIT"] = "1"
        long_line = "x" * 20000 + "the end"
        cases = [
            # Longer than what the box reads of the log: its end is shown.
            (long_line, ["\u2026" + long_line[-200:]]),
            # Direction controls and other control characters are replaced.
            ("evil\u202egpj.exe|bell\x07 and\x1b[2J", ["fake java ran", "evil\ufffdgpj.exe",
                                                      "bell\ufffd and\ufffd[2J"]),
        ]
        for lines, shown in cases:
            with self.subTest(lines=lines[-20:]):
                self.env["FAKE_JAVA_LINES"] = lines
                code, _, err = self.run_named()
                self.assertEqual(1, code, err)
                self.assertEqual(self.failure(1, shown), err)

    def test_a_log_that_cannot_be_made_leaves_java_to_start_as_before(self):
        self.install_named("-jar app.jar")
        os.makedirs(self.local, exist_ok=True)
        with open(self.log_folder, "w") as f:  # a file where the folder would go
            f.write("not a folder")
        self.addCleanup(os.remove, self.log_folder)
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        self.env["FAKE_JAVA_EXIT"] = "1"
        code, _, err = self.run_named()
        self.assertEqual(1, code, err)
        self.assertEqual("", self.record()["stdoutPath"])
        self.assertRegex(err, r"tavo launcher: Java's log: .*\\%s\.log cannot be opened \(error "
                              r"\d+: [^\r\n]+\), none\r\n" % self.name)
        self.assertNotIn("The application ended", err)

    def test_a_log_folder_that_is_a_link_is_not_followed(self):
        # A link where the log's folder would be, made by someone who wants
        # the launcher to write (or rename) files elsewhere.
        self.install_named("-jar app.jar")
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(elsewhere)
        with open(os.path.join(elsewhere, self.name + ".log"), "w") as f:
            f.write("precious")
        os.makedirs(self.local, exist_ok=True)
        os.symlink(elsewhere, self.log_folder)
        self.addCleanup(os.remove, self.log_folder)
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        self.env["FAKE_JAVA_EXIT"] = "1"
        code, _, err = self.run_named()
        self.assertEqual(1, code, err)
        self.assertEqual("", self.record()["stdoutPath"])
        self.assertIn("tavo launcher: Java's log: its folder %s is a link (a junction, symbolic "
                      "link or mount point), so no log is kept there, none\r\n"
                      % self.log_win[:self.log_win.rindex("\\")], err)
        self.assertEqual(["%s.log" % self.name], os.listdir(elsewhere))
        self.assertEqual("precious", self.read(os.path.join(elsewhere, self.name + ".log")))

    def test_a_branded_launcher_keeps_its_log_in_its_products_folder(self):
        self.install_named("-jar app.jar", BRANDING)
        product = os.path.join(self.local, "Caf\u00e9 \u03a9mega")
        self.addCleanup(shutil.rmtree, product, True)
        self.assertEqual(0, self.run_named()[0])
        self.assertEqual("fake java ran\n", self.read(os.path.join(product, self.name + ".log")))

    def test_javalog_and_errorbox_false(self):
        self.env["FAKE_JAVA_EXIT"] = "1"
        self.env["FAKE_JAVA_LINES"] = "failed"
        # No log: Java's output goes where the launcher's goes, as before.
        self.install_named("-jar app.jar", "javalog=false\r\n")
        code, _, err = self.run_named()
        self.assertEqual((1, "failed\r\n"), (code, err))
        self.assertFalse(os.path.exists(self.log_folder))
        # No box: the log is still written.
        self.install_named("-jar app.jar", "errorbox=false\r\n")
        code, _, err = self.run_named(stderr=subprocess.DEVNULL)
        self.assertEqual(1, code)
        self.assertEqual("fake java ran\nfailed\r\n", self.read(self.log))

    def test_the_console_launcher_keeps_no_log(self):
        self.install_named("-jar app.jar", kind="java")
        self.env["FAKE_JAVA_EXIT"] = "1"
        code, _, err = self.run_named()
        self.assertEqual((1, ""), (code, err))
        self.assertEqual("", self.record()["stdoutPath"])
        self.assertFalse(os.path.exists(self.log_folder))

    def test_in_process_java_writes_to_the_log_and_its_failure_is_shown(self):
        jli_record = self.install_jli_runtime()
        self.install_named("Main", "inprocess=true\r\n")
        self.env["FAKE_JAVA_LINES"] = "Error: Could not find or load main class Main"
        self.env["FAKE_JAVA_LINES_TO"] = "out"
        self.env["FAKE_JLI_EXIT"] = "1"
        code, _, err = self.run_named()
        self.assertEqual(1, code, err)
        self.assertTrue(os.path.exists(jli_record), "the library was not called")
        lines = ["Error: Could not find or load main class Main"]
        self.assertEqual(self.failure(1, lines), err)
        self.assertEqual(lines[0] + "\r\n" + self.failure(1, lines), self.read(self.log))
        # Where its standard error goes to the log too, the library is not
        # asked for boxes of its own: what it reports lands in the log.
        del self.env["TAVO_LAUNCHER_NO_DIALOG"]
        self.env["FAKE_JLI_EXIT"] = "0"
        self.env["FAKE_JAVA_LINES_TO"] = "err"
        code, _, _ = self.run_named(stderr=subprocess.DEVNULL)
        self.assertEqual(0, code)
        with open(jli_record, encoding="utf-8") as f:
            self.assertEqual(0, json.load(f)["javaw"])
        self.assertEqual(lines[0] + "\r\n", self.read(self.log))

    def test_in_process_the_runtimes_own_c_level_errors_reach_the_log(self):
        # The runtime's C runtime took the standard handles as it loaded;
        # the stand-in library writes with fprintf(stderr, ...) as the real
        # one reports a bad option.
        jli_record = self.install_jli_runtime()
        self.install_named("Main", "inprocess=true\r\n")
        self.env["FAKE_JLI_STDERR"] = "Unrecognized option: -Xbad"
        self.env["FAKE_JLI_EXIT"] = "1"
        self.env["TAVO_LAUNCHER_DEBUG"] = win(os.path.join(self.root, "debug.log"))
        code, _, _ = self.run_named(stderr=subprocess.DEVNULL)
        self.assertEqual(1, code)
        self.assertTrue(os.path.exists(jli_record), "the library was not called")
        lines = ["Unrecognized option: -Xbad"]
        self.assertEqual(lines[0] + "\r\n" + self.failure(1, lines), self.read(self.log))
        self.assertIn(": taken, in this process", self.read(os.path.join(self.root, "debug.log")))


class UserOptionsAndRestartTest(JavaRunFixture, unittest.TestCase):

    def setUp(self):
        super().setUp()
        roaming, roaming_here = user_folder("APPDATA", self)
        self.user_folder = os.path.join(roaming_here, self.name)
        self.addCleanup(shutil.rmtree, self.user_folder, True)
        self.user_options = os.path.join(self.user_folder, "app.vmoptions")
        self.setting = "useroptions=%%APPDATA%%\\%s\\app.vmoptions\r\n" % self.name
        self.user_options_win = "%s\\%s\\app.vmoptions" % (roaming, self.name)
        with open(os.path.join(self.app, self.name + ".vmoptions"), "w") as f:
            f.write("-Xmx1g\n-Dfrom=launcher\n")

    def starts(self):
        with open(self.history, encoding="utf-8") as f:
            return [json.loads(line)["argv"][1:] for line in f]

    def test_user_options_come_after_the_launchers_and_win(self):
        os.makedirs(self.user_folder)
        with open(self.user_options, "w", encoding="utf-8") as f:
            f.write("-Xmx2g\n--add-opens java.base/java.lang=ALL-UNNAMED\n")
        self.install_named("-jar app.jar", self.setting, kind="java")
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        code, _, err = self.run_named()
        self.assertEqual(0, code, err)
        self.assertEqual(["-Xmx1g", "-Dfrom=launcher", "-Xmx2g", "--add-opens",
                          "java.base/java.lang=ALL-UNNAMED", "-jar", "app.jar"],
                         self.record()["argv"][1:])
        self.assertIn("tavo launcher: user options file %s: read\r\n" % self.user_options_win,
                      err)

    def test_a_missing_user_options_file_is_no_error_and_no_folder_is_made(self):
        self.install_named("-jar app.jar", self.setting, kind="java")
        code, _, err = self.run_named()
        self.assertEqual(0, code, err)
        self.assertEqual(["-Xmx1g", "-Dfrom=launcher", "-jar", "app.jar"],
                         self.record()["argv"][1:])
        self.assertFalse(os.path.exists(self.user_folder))

    def test_the_restart_code_starts_java_again_with_the_options_read_again(self):
        # The application raises its own heap in its user options and asks
        # for a new start.
        os.makedirs(self.user_folder)
        self.history = os.path.join(self.root, "history.jsonl")
        self.env["FAKE_JAVA_HISTORY"] = win(self.history)
        self.env["FAKE_JAVA_EXITS"] = "75,0"
        self.env["FAKE_JAVA_OPTIONS_FILE"] = self.user_options_win
        self.env["FAKE_JAVA_ADD_OPTION"] = "-Xmx4g"
        for kind in ("java", "javaw"):
            with self.subTest(kind=kind):
                if os.path.exists(self.history):
                    os.remove(self.history)
                if os.path.exists(self.user_options):
                    os.remove(self.user_options)
                self.install_named("-jar app.jar", self.setting + "restartcode=75\r\n", kind)
                code, _, err = self.run_named()
                self.assertEqual((0, ""), (code, err))
                self.assertEqual([["-Xmx1g", "-Dfrom=launcher", "-jar", "app.jar"],
                                  ["-Xmx1g", "-Dfrom=launcher", "-Xmx4g", "-jar", "app.jar"]],
                                 self.starts())

    def test_a_loop_of_restarts_is_stopped(self):
        self.history = os.path.join(self.root, "history.jsonl")
        self.env["FAKE_JAVA_HISTORY"] = win(self.history)
        self.env["FAKE_JAVA_EXITS"] = "75"
        self.install_named("-jar app.jar", "restartcode=75\r\n")
        code, _, err = self.run_named()
        self.assertEqual(75, code)
        self.assertEqual(6, len(self.starts()))
        stop = ("Java asked to be started again (exit code 75) more than 5 times within a "
                "minute; the launcher does not start it again.\r\n")
        self.assertEqual(stop, err)
        log = self.read(self.log)
        self.assertEqual(5, log.count("Java exited with the restart code and starts again.\r\n"))
        self.assertTrue(log.endswith(stop), log)

    def test_in_process_with_a_restart_code_runs_a_child_process(self):
        jli_record = self.install_jli_runtime()
        self.history = os.path.join(self.root, "history.jsonl")
        self.env["FAKE_JAVA_HISTORY"] = win(self.history)
        self.env["FAKE_JAVA_EXITS"] = "75,0"
        self.env["TAVO_LAUNCHER_DEBUG"] = "1"
        self.install_named("Main", "inprocess=true\r\nrestartcode=75\r\n", kind="java")
        code, _, err = self.run_named()
        self.assertEqual(0, code, err)
        self.assertFalse(os.path.exists(jli_record), "the library was called")
        self.assertEqual(2, len(self.starts()))
        self.assertIn("not in this process: restartcode is set; a child process then", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
