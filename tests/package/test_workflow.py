"""Checks .github/workflows/tests.yml without GitHub: it is valid YAML, every
script its steps call exists (and is executable where it is started as a
program), the Linux job runs the test command, and the Windows job runs the
Windows build's suites through scripts/windows-suites.py with no runner and
the runtime tests against Java 8, 11, 17 and 21 (x64).
"""
import os
import re
import unittest

import yaml

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WORKFLOW = os.path.join(ROOT, ".github", "workflows", "tests.yml")
SCRIPT = re.compile(r"(?<![\w/.-])((?:\./)?(?:scripts|tests|packaging)/[\w./-]+\.(?:py|sh)"
                    r"|\./run-tests\.sh)")


def load():
    with open(WORKFLOW, encoding="utf-8") as f:
        return yaml.safe_load(f)


def steps(job):
    return load()["jobs"][job]["steps"]


def runs(job):
    return "\n".join(step.get("run", "") for step in steps(job))


class WorkflowTest(unittest.TestCase):
    def test_every_script_a_step_calls_exists(self):
        workflow = load()
        self.assertEqual({"linux", "windows-build", "windows"}, set(workflow["jobs"]))
        called = []
        for job in workflow["jobs"].values():
            for step in job["steps"]:
                self.assertTrue("run" in step or "uses" in step, step)
                for line in step.get("run", "").splitlines():
                    for path in SCRIPT.findall(line):
                        called.append(path)
                        self.assertTrue(os.path.isfile(os.path.join(ROOT, path)), path)
                        started = line.strip().startswith(path) or "TAVO_RUNNER=" in line
                        if started and not path.endswith(".py"):
                            self.assertTrue(os.access(os.path.join(ROOT, path), os.X_OK), path)
        self.assertIn("./run-tests.sh", called)
        self.assertIn("scripts/windows-suites.py", called)
        self.assertIn("tests/runtimes/test_runtimes.py", called)

    def test_linux_jobs_run_the_test_command_and_make_the_windows_build(self):
        self.assertIn("./run-tests.sh", runs("linux"))
        build = runs("windows-build")
        for command in ("scripts/install-dependencies.sh", "cmake --preset windows",
                        "cmake --build --preset windows"):
            self.assertIn(command, build)
        uploaded = [step["with"]["name"] for step in steps("windows-build")
                    if step.get("uses", "").startswith("actions/upload-artifact@")]
        downloaded = [step["with"]["name"] for step in steps("windows")
                      if step.get("uses", "").startswith("actions/download-artifact@")]
        self.assertEqual(["build-windows"], uploaded)
        self.assertEqual(uploaded, downloaded)

    def test_windows_job_runs_the_suites_natively_and_real_runtimes(self):
        job = load()["jobs"]["windows"]
        self.assertTrue(job["runs-on"].startswith("windows-"), job["runs-on"])
        self.assertEqual(["windows-build"], [job["needs"]] if isinstance(job["needs"], str)
                         else job["needs"])
        java = [step for step in job["steps"]
                if step.get("uses", "").startswith("actions/setup-java@")]
        self.assertEqual(1, len(java))
        self.assertEqual("x64", java[0]["with"]["architecture"])
        self.assertEqual(["8", "11", "17", "21"], str(java[0]["with"]["java-version"]).split())
        suites = [step for step in job["steps"] if "scripts/windows-suites.py" in step.get("run", "")]
        self.assertEqual(1, len(suites))
        self.assertEqual("", suites[0]["env"]["TAVO_RUNNER"])
        runtime = [step for step in job["steps"]
                   if "tests/runtimes/test_runtimes.py" in step.get("run", "")]
        self.assertEqual(1, len(runtime))
        for version in ("8", "11", "17", "21"):
            self.assertIn("$JAVA_HOME_%s_X64" % version, runtime[0]["run"])
        self.assertEqual("", runtime[0]["env"]["TAVO_RUNNER"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
