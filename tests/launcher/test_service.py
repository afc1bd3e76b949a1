"""Tests under Wine of the service launcher, using_service.exe, with Wine's
service manager: its verbs, and the service it runs. The service manager
starts programs without the test's environment, so the stand-in java.exe
(service_java.cpp) takes its orders from the configured command line and
writes what it saw, and a heartbeat, into a folder of the test's.

Settings come from the environment, as for test_launcher.py, and
SERVICE_JAVA, the stand-in.
"""
import json
import os
import shutil
import stat
import tempfile
import time
import unittest
import uuid

from test_launcher import RUNNER, TAVO, TEMPLATE, win, wine

SERVICE_JAVA = os.environ["SERVICE_JAVA"]
FAILED = (255, -1, 4294967295)  # exit code -1, as the runner passes it on
USAGE = 2
RUNNING, NOT_RUNNING, UNKNOWN = 0, 3, 4  # the status verb's exit codes


class ServiceTest(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tavo-service-")
        self.app = os.path.join(self.root, "app")
        self.beat = os.path.join(self.root, "beat")
        os.makedirs(os.path.join(self.app, "jre", "bin"))
        os.makedirs(self.beat)
        shutil.copy2(SERVICE_JAVA, os.path.join(self.app, "jre", "bin", "java.exe"))
        self.name = "TavoTest-" + uuid.uuid4().hex[:8]
        # Cleanups run last first: the service goes before its folder.
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.addCleanup(self.verb, "uninstall")

    def make(self, arguments="", keys=""):
        """using_service.exe in app, for the stand-in with arguments."""
        tool = os.path.join(self.root, "tool")
        os.makedirs(os.path.join(tool, "system"), exist_ok=True)
        shutil.copy2(TAVO, os.path.join(tool, "tavo.exe"))
        shutil.copy2(TEMPLATE, os.path.join(tool, "system", "exe_template.exe"))
        with open(os.path.join(self.root, "app.cfg"), "w", newline="") as f:
            f.write('commandline=--dir "%s" %s\r\noutputdir=app\r\nservice=%s\r\n'
                    'product=Tavo Test Service %s\r\ndescription=What the tests install\r\n%s'
                    % (win(self.beat), arguments, self.name, self.name, keys))
        code, out, _ = wine([os.path.join(tool, "tavo.exe"), "-cfg", "app.cfg"], cwd=self.root)
        self.assertEqual(0, code, out)

    def verb(self, *args):
        code, out, err = wine([os.path.join(self.app, "using_service.exe")] + list(args),
                              cwd=self.root)
        return code, out.replace("\r\n", "\n"), err

    def wait_for(self, name, deadline=30):
        path = os.path.join(self.beat, name)
        end = time.time() + deadline
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.1)
        return os.path.exists(path)

    def heartbeat(self):
        with open(os.path.join(self.beat, "heartbeat")) as f:
            return int(f.read() or 0)

    def test_install_start_stop_and_uninstall_with_their_statuses(self):
        self.make(keys="servicestoptimeout=20\r\n")
        self.assertEqual((UNKNOWN, "not installed\n"), self.verb("status")[:2])
        code, out, _ = self.verb("install")
        self.assertEqual(0, code, out)
        self.assertIn("Installed %s (auto start, as NT SERVICE\\%s)" % (self.name, self.name), out)
        # The folder of Java's log, made by install.
        self.assertTrue(os.path.isdir(os.path.join(os.environ["WINE_PREFIX"], "drive_c",
                                                   "ProgramData", self.name)))
        code, out, _ = self.verb("install", "demand")
        self.assertIn(code, FAILED)
        self.assertEqual("%s is already installed.\n" % self.name, out)
        self.assertEqual((NOT_RUNNING, "stopped\n"), self.verb("status")[:2])

        code, out, _ = self.verb("start")
        self.assertEqual((0, "%s is running.\n" % self.name), (code, out))
        self.assertTrue(self.wait_for("record.json"))
        with open(os.path.join(self.beat, "record.json"), encoding="utf-8") as f:
            record = json.load(f)
        # The service works in the launcher's folder and Java has the pipe.
        self.assertEqual(win(self.app).lower(), record["cwd"].lower())
        self.assertRegex(record["pipe"], r"^\\\\\.\\pipe\\tavo-[0-9a-f]{32}$")
        first = self.heartbeat()
        time.sleep(1)
        self.assertGreater(self.heartbeat(), first, "Java does not run")
        self.assertEqual((RUNNING, "running\n"), self.verb("status")[:2])
        self.assertEqual((0, "%s is already running.\n" % self.name), self.verb("start")[:2])

        # Java leaves through the pipe's stop message, well within the time.
        code, out, _ = self.verb("stop")
        self.assertEqual((0, "%s stopped.\n" % self.name), (code, out))
        self.assertTrue(os.path.exists(os.path.join(self.beat, "stopped")))
        self.assertEqual((NOT_RUNNING, "stopped\n"), self.verb("status")[:2])
        self.assertEqual((0, "%s is not running.\n" % self.name), self.verb("stop")[:2])

        code, out, _ = self.verb("uninstall")
        self.assertEqual(0, code, out)
        self.assertTrue(out.startswith("Uninstalled %s;" % self.name), out)
        self.assertEqual((UNKNOWN, "not installed\n"), self.verb("status")[:2])
        self.assertEqual((0, "%s is not installed.\n" % self.name), self.verb("uninstall")[:2])
        code, out, _ = self.verb("start")
        self.assertIn(code, FAILED)
        self.assertEqual("%s is not installed.\n" % self.name, out)

    def test_java_that_exits_unasked_leaves_its_exit_code_as_the_services(self):
        self.make("--exit 3")
        self.assertEqual(0, self.verb("install", "demand")[0])
        self.verb("start")
        self.assertTrue(self.wait_for("heartbeat"))
        end = time.time() + 30
        while self.verb("status")[0] != NOT_RUNNING and time.time() < end:
            time.sleep(0.5)
        self.assertEqual((NOT_RUNNING, "stopped (exit code 3)\n"), self.verb("status")[:2])

    def test_java_that_does_not_stop_is_ended_after_the_stop_timeout(self):
        self.make("--ignore-stop", "servicestoptimeout=2\r\n")
        self.assertEqual(0, self.verb("install", "demand")[0])
        self.assertEqual(0, self.verb("start")[0])
        self.assertTrue(self.wait_for("heartbeat"))
        code, out, _ = self.verb("stop")
        self.assertEqual((0, "%s stopped; Java did not exit within 2 seconds and was ended.\n"
                          % self.name), (code, out))
        self.assertFalse(os.path.exists(os.path.join(self.beat, "stopped")))
        beat = self.heartbeat()
        time.sleep(1)
        self.assertEqual(beat, self.heartbeat(), "Java still runs")

    def test_java_without_the_pipe_is_stopped_by_ctrl_c(self):
        self.make("--no-pipe")
        self.assertEqual(0, self.verb("install", "demand")[0])
        self.assertEqual(0, self.verb("start")[0])
        self.assertTrue(self.wait_for("heartbeat"))
        # Java's 130 after Ctrl+C is a stop asked for: no failure.
        self.assertEqual((0, "%s stopped.\n" % self.name), self.verb("stop")[:2])
        self.assertTrue(os.path.exists(os.path.join(self.beat, "interrupted")))
        self.assertEqual((NOT_RUNNING, "stopped\n"), self.verb("status")[:2])

    def test_a_folder_that_others_can_write_is_refused(self):
        self.make()
        os.chmod(self.app, 0o777)
        try:
            code, out, _ = self.verb("install")
        finally:
            os.chmod(self.app, 0o755)
        self.assertIn(code, FAILED)
        self.assertEqual("Not installed: %s can be changed by Everyone. A service that runs it "
                         "would give them the service's account; let only administrators change "
                         "it.\n" % win(self.app), out)
        self.assertEqual((UNKNOWN, "not installed\n"), self.verb("status")[:2])

    def test_unknown_verbs_and_options_give_the_usage(self):
        self.make()
        for args in (["frobnicate"], ["install", "sometimes"], ["start", "now"],
                     ["install", "auto", "more"]):
            with self.subTest(args=args):
                code, out, _ = self.verb(*args)
                self.assertEqual(USAGE, code)
                self.assertTrue(out.startswith("Usage: using_service.exe install "), out)
        # Without a verb, from a console: not the service manager's start.
        self.assertEqual(USAGE, self.verb()[0])


if __name__ == "__main__":
    unittest.main()
