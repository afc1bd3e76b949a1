"""Launchers that tavo writes, run against Java runtimes as they are
installed: for each Java home, the console and the windowless launcher find
it through JAVA_HOME, start it with the configured and their own arguments,
pass its exit code back, run it inside their own process where it is Java 11
or later (inprocess=true), and pass it over when it is outside minjava /
maxjava. The application is Probe.java, which writes a report of how it
runs; a home with javac compiles it.

Settings come from the environment:
  TAVO_EXE     tavo.exe of the Windows build (its template is in system\\ beside it)
  JAVA_HOMES   the Java homes to try, separated by os.pathsep
  TAVO_RUNNER  the program that runs a Windows program (Wine), or empty
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TAVO = os.path.abspath(os.environ["TAVO_EXE"])
HOMES = [os.path.abspath(home) for home in os.environ.get("JAVA_HOMES", "").split(os.pathsep)
         if home]
RUNNER = os.environ.get("TAVO_RUNNER", "")
EXIT = 3
ARGUMENTS = ["\u00e4\u20ac", "x y"]  # the launcher's own arguments, after the configured one
JAVA_NOT_FOUND = 127


def win(path):
    """A path of this machine as Windows programs see it (under Wine: Z:)."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if RUNNER else path


def same_path(a, b):
    return a is not None and a.rstrip("\\").lower() == b.rstrip("\\").lower()


def run_windows(args, cwd, env=None, timeout=180):
    done = subprocess.run(([RUNNER] if RUNNER else []) + args, cwd=cwd, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def release_version(home):
    with open(os.path.join(home, "release"), encoding="utf-8", errors="replace") as f:
        return re.search(r'^JAVA_VERSION="([^"]+)"', f.read(), re.M).group(1)


def major(version):
    numbers = [int(n) for n in re.findall(r"\d+", version)[:2]]
    return numbers[1] if numbers[0] == 1 else numbers[0]


def compile_probe(target):
    """Probe.class into target with the newest javac of the homes, if any."""
    javacs = [os.path.join(home, "bin", name) for home in HOMES for name in ("javac.exe", "javac")
              if os.path.isfile(os.path.join(home, "bin", name))]
    if not javacs:
        return False
    javac = max(javacs, key=lambda path: major(release_version(os.path.dirname(
        os.path.dirname(path)))))
    release = ["--release", "8"] if major(release_version(os.path.dirname(
        os.path.dirname(javac)))) > 8 else ["-source", "8", "-target", "8"]
    code, output = run_windows([javac] + release + ["-d", win(target),
                                                    win(os.path.join(HERE, "Probe.java"))],
                               cwd=target)
    assert code == 0, output
    return True


def setUpModule():
    if not HOMES:
        raise unittest.SkipTest("JAVA_HOMES names no Java home")
    global WORK, CLASSES
    WORK = tempfile.mkdtemp(prefix="tavo-runtimes-")
    CLASSES = os.path.join(WORK, "classes")
    os.makedirs(CLASSES)
    if not compile_probe(CLASSES):
        CLASSES = None


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class RuntimeTest(unittest.TestCase):
    def launchers(self, settings):
        """A fresh application folder with both launchers for settings."""
        app = tempfile.mkdtemp(prefix="app-", dir=WORK)
        tool = os.path.join(app, "tool")
        os.makedirs(os.path.join(tool, "system"))
        shutil.copy2(TAVO, tool)
        shutil.copy2(os.path.join(os.path.dirname(TAVO), "system", "exe_template.exe"),
                     os.path.join(tool, "system"))
        with open(os.path.join(app, "app.cfg"), "w", encoding="utf-8") as f:
            f.write('commandline=-Dtavo.exedir="%%EXEDIR%%" -cp "%%EXEDIR%%" Probe '
                    '"%%EXEDIR%%\\report.json" %d "two words"\n%s' % (EXIT, settings))
        code, output = run_windows([os.path.join(tool, "tavo.exe"), "-cfg", "app.cfg"], cwd=app)
        self.assertEqual(0, code, output)
        if CLASSES:
            shutil.copy2(os.path.join(CLASSES, "Probe.class"), app)
        return app

    def start(self, app, kind, home):
        """Starts the launcher of kind with JAVA_HOME set to home: its exit
        code, output, Probe's report (or None) and the debug log."""
        env = dict(os.environ, JAVA_HOME=win(home), TAVO_LAUNCHER_NO_DIALOG="1",
                   TAVO_LAUNCHER_DEBUG=win(os.path.join(app, "debug.log")))
        for name in ("JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "CLASSPATH"):
            env.pop(name, None)
        code, output = run_windows([os.path.join(app, "using_%s.exe" % kind)] + ARGUMENTS,
                                   cwd=WORK, env=env)
        report = None
        if os.path.exists(os.path.join(app, "report.json")):
            with open(os.path.join(app, "report.json"), encoding="ascii") as f:
                report = json.load(f)
        with open(os.path.join(app, "debug.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        return code, output, report, log

    def test_each_runtime_runs_the_application_from_both_launchers(self):
        for home in HOMES:
            version = major(release_version(home))
            for kind, settings in (("java", ""), ("javaw", ""), ("java", "inprocess=true\n"),
                                   ("javaw", "inprocess=true\n")):
                case = (home, kind, settings)
                app = self.launchers(settings)
                code, output, report, log = self.start(app, kind, home)
                self.assertEqual(EXIT, code, (case, output, log))
                self.assertIsNotNone(report, (case, output, log))
                self.assertEqual(["two words"] + ARGUMENTS, report["args"], case)
                self.assertTrue(same_path(report["exedir"], win(app)), (case, report))
                self.assertTrue(same_path(report["javaHome"], win(home)) or
                                same_path(report["javaHome"], win(home) + "\\jre"),
                                (case, report))
                in_process = settings and version >= 11
                if in_process:
                    self.assertIn(": taken, in this process", log, case)
                    self.assertTrue(same_path(report["command"], win(os.path.join(
                        app, "using_%s.exe" % kind))), (case, report))
                else:
                    self.assertIn("Java exited with code %d" % EXIT, log, case)
                    if report["command"] is not None:  # Java 8 cannot tell
                        self.assertTrue(report["command"].lower().endswith(
                            "\\bin\\%s.exe" % kind), (case, report))

    def test_a_runtime_outside_the_range_is_passed_over(self):
        for home in HOMES:
            version = major(release_version(home))
            for settings, why in (("minjava=%d\n" % (version + 1), "too old"),
                                  ("maxjava=%d\n" % (version - 1), "too new")):
                case = (home, settings)
                app = self.launchers(settings)
                code, output, report, log = self.start(app, "java", home)
                rejected = "candidate %s (" % win(os.path.join(home, "bin", "java.exe"))
                lines = [line for line in log.splitlines() if rejected in line]
                self.assertEqual(1, len(lines), (case, log))
                self.assertTrue(lines[0].endswith(": Java %s, rejected: %s" % (
                    release_version(home), why)), (case, lines))
                # Another runtime of the machine may fit; this one never runs.
                if report is None:
                    self.assertEqual(JAVA_NOT_FOUND, code, (case, output))
                else:
                    self.assertFalse(same_path(report["javaHome"], win(home)), (case, report))


if __name__ == "__main__":
    unittest.main(verbosity=2)
