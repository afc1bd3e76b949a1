"""Tests under Wine of a single instance that hands later starts' arguments
on: launchers made with singleinstance=NAME, a first one whose stand-in Java
(the fake java.exe, or the stand-in jli.dll in the in-process mode) reads
the pipe named by TAVO_INSTANCE_PIPE and writes each message it gets as one
JSON line (see HelperSupport.h), and second starts of either launcher.

Settings come from the environment, as for test_launcher.py.
"""
import json
import os
import shutil
import signal
import subprocess
import time
import unittest

from test_launcher import (FAKE_JAVA, FAKE_JLI_DIR, RUNNER, LauncherFixture, processes_running,
                           win, wine)

NAME = "Forwarding App"
FORWARDED_START = 1
NOT_ANSWERING = 124

# Arguments as a user's shell or Explorer passes them, each to arrive exactly.
ARGUMENTS = [
    ["C:\\Users\\Zo\u00eb\\Documents\\r\u00e9sum\u00e9 \u4e2d\u6587.txt"],
    ["two words", "", "say \"hi\"", "tail\\", "dir with space\\", "\\\\server\\share\\f"],
    ["myapp://open?id=7&x=\u00e9", "--flag=a b"],
    [],
]


class SingleInstanceTest(LauncherFixture, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.messages_path = os.path.join(self.root, "messages.jsonl")
        self.second_record = os.path.join(self.root, "second.json")
        self.install_runtime(os.path.join(self.app, "jre", "bin"))
        self.install_launchers("Main", "singleinstance=%s\r\n" % NAME)
        self.first = None

    def tearDown(self):
        if self.first is not None:
            for pid in processes_running("using_java.exe") + processes_running("using_javaw.exe"):
                try:
                    os.kill(pid, signal.SIGCONT)
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            try:
                self.first.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.first.kill()
        super().tearDown()

    def start_first(self, kind="javaw", **settings):
        """Starts the first launcher, whose Java reads the pipe with the
        FAKE_JAVA_INSTANCE_* settings given and runs for a minute; returns
        once Java has started."""
        self.env["FAKE_JAVA_SLEEP"] = "60000"
        self.env["FAKE_JAVA_INSTANCE_OUT"] = win(self.messages_path)
        for key, value in settings.items():
            self.env["FAKE_JAVA_INSTANCE_" + key.upper()] = str(value)
        self.first = self.start_until_java_runs(kind)
        # Later starts' Java, where one starts, records elsewhere and ends.
        self.env["FAKE_JAVA_RECORD"] = win(self.second_record)
        self.env["FAKE_JAVA_SLEEP"] = "0"
        for key in list(self.env):
            if key.startswith("FAKE_JAVA_INSTANCE_"):
                del self.env[key]

    def second_start(self, kind, args=(), cwd=None):
        launcher = os.path.join(self.app, "using_%s.exe" % kind)
        return wine([launcher] + list(args), cwd=cwd or self.cwd, env=self.env)

    def lines(self):
        if not os.path.exists(self.messages_path):
            return []
        with open(self.messages_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def wait_for_lines(self, count):
        """The reader's lines once it has written count of them (a minute at
        most)."""
        deadline = time.time() + 60
        while len(self.lines()) < count and time.time() < deadline:
            time.sleep(0.1)
        return self.lines()

    def test_arguments_and_directory_of_second_starts_reach_java_exactly(self):
        self.start_first()
        elsewhere = os.path.join(self.root, "caf\u00e9 folder")
        os.makedirs(elsewhere)
        expected = []
        for i, args in enumerate(ARGUMENTS):
            kind = ("java", "javaw")[i % 2]
            cwd = (self.cwd, elsewhere)[i % 2]
            code, out, err = self.second_start(kind, args, cwd)
            with self.subTest(kind=kind, args=args):
                self.assertEqual(0, code, err)
                self.assertEqual("", out)
                # The console launcher says where the arguments went; the
                # windowless one says nothing.
                self.assertEqual("The arguments went to the running %s.\r\n" % NAME
                                 if kind == "java" else "", err)
            expected.append({"kind": FORWARDED_START, "fields": [win(cwd)] + args})
        self.assertEqual(expected, self.wait_for_lines(len(expected)))
        self.assertFalse(os.path.exists(self.second_record), "a second Java started")
        self.assertIsNone(self.first.poll(), "the first launcher ended")

    def test_messages_wait_for_java_and_come_in_order_also_after_it_opens_the_pipe_again(self):
        # Java opens the pipe late; it closes it after two messages and opens
        # it again.
        self.start_first("java", delay=8000, reopen=2)
        for i in range(6):
            code, _, err = self.second_start("javaw", ["file%d.txt" % i])
            self.assertEqual(0, code, err)
        self.assertEqual([], self.lines(), "Java opened the pipe too early for this test")
        lines = self.wait_for_lines(8)
        arguments = [line["fields"][1:] for line in lines if "fields" in line]
        self.assertEqual([["file%d.txt" % i] for i in range(6)], arguments)
        self.assertEqual({"reopened": True}, lines[2])

    def test_java_alone_reads_the_pipe_not_a_process_that_has_its_name(self):
        self.start_first(delay=10000)
        with open(self.record_path, encoding="utf-8") as f:
            pipe = json.load(f)["env"]["TAVO_INSTANCE_PIPE"]
        self.assertRegex(pipe, r"^\\\\\.\\pipe\\tavo-[0-9a-f]{32}$")
        code, _, err = self.second_start("javaw", ["secret.txt"])
        self.assertEqual(0, code, err)
        # Another program, as a child of Java would, opens the pipe while the
        # message waits for Java.
        thief_out = os.path.join(self.root, "thief.jsonl")
        env = dict(self.env, TAVO_INSTANCE_PIPE=pipe, FAKE_JAVA_INSTANCE_OUT=win(thief_out),
                   FAKE_JAVA_RECORD=win(os.path.join(self.root, "thief.json")),
                   FAKE_JAVA_SLEEP="3000")
        code, _, err = wine([FAKE_JAVA], cwd=self.cwd, env=env)
        self.assertEqual(0, code, err)
        lines = self.wait_for_lines(1)
        self.assertEqual([{"kind": FORWARDED_START, "fields": [win(self.cwd), "secret.txt"]}],
                         lines)
        with open(thief_out, encoding="utf-8") as f:
            self.assertEqual('{"end": true}\n', f.read())

    def test_in_process_java_reads_the_pipe_too(self):
        bin_dir = os.path.join(self.app, "jre", "bin")
        shutil.copy2(os.path.join(FAKE_JLI_DIR, "fake_jli_full.dll"),
                     os.path.join(bin_dir, "jli.dll"))
        shutil.copy2(os.path.join(FAKE_JLI_DIR, "jlisibling.dll"), bin_dir)
        with open(os.path.join(self.app, "jre", "release"), "w") as f:
            f.write('JAVA_VERSION="17.0.2"\n')
        self.install_launchers("Main", "singleinstance=%s\r\ninprocess=true\r\n" % NAME)
        jli_record = os.path.join(self.root, "jli.json")
        self.env["FAKE_JLI_RECORD"] = win(jli_record)
        self.env["FAKE_JLI_SLEEP"] = "60000"
        self.env["FAKE_JAVA_INSTANCE_OUT"] = win(self.messages_path)
        self.first = subprocess.Popen([RUNNER, os.path.join(self.app, "using_java.exe")],
                                      cwd=self.cwd, env=dict(self.env), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while not os.path.exists(jli_record) and time.time() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(jli_record), "Java did not start in the launcher")
        del self.env["FAKE_JLI_SLEEP"]
        del self.env["FAKE_JAVA_INSTANCE_OUT"]
        code, _, err = self.second_start("java", ["a b.txt"])
        self.assertEqual(0, code, err)
        self.assertEqual([{"kind": FORWARDED_START, "fields": [win(self.cwd), "a b.txt"]}],
                         self.wait_for_lines(1))

    def test_a_start_after_the_first_was_killed_becomes_the_first(self):
        self.start_first()
        for pid in processes_running("using_javaw.exe"):
            os.kill(pid, signal.SIGKILL)
        self.first.wait(timeout=30)
        code, _, err = self.second_start("java", ["late.txt"])
        self.assertEqual(0, code, err)
        with open(self.second_record, encoding="utf-8") as f:
            self.assertEqual(["late.txt"], json.load(f)["argv"][-1:])

    def test_a_first_launcher_that_does_not_answer_gives_its_own_exit_code(self):
        self.start_first()
        pids = processes_running("using_javaw.exe")
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            code, _, err = self.second_start("java", ["lost.txt"])
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
        self.assertEqual(NOT_ANSWERING, code, err)
        self.assertEqual("%s is running but did not answer within 5 seconds; the arguments were "
                         "not handed on.\r\n" % NAME, err)
        self.assertFalse(os.path.exists(self.second_record), "a second Java started")

    def test_without_the_key_java_gets_no_pipe_even_one_a_parent_named(self):
        self.install_launchers("Main")
        self.env["TAVO_INSTANCE_PIPE"] = "\\\\.\\pipe\\tavo-of-a-parent"
        code, _, err = self.run_launcher("java")
        self.assertEqual(0, code, err)
        self.assertNotIn("TAVO_INSTANCE_PIPE", self.record()["env"])


if __name__ == "__main__":
    unittest.main()
