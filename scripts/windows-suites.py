#!/usr/bin/env python3
"""Runs every test suite of a Windows build over its built .exe files.

  scripts/windows-suites.py [BUILD_DIR] [SUITE ...]

BUILD_DIR (default build-windows) holds windows-suites.json, which the build
writes: each GoogleTest program and each Python suite with its settings. The
paths in it may have moved with the build tree, as when a copy of it is
unpacked on another machine: paths under the build tree are taken from
BUILD_DIR, paths under the source tree from this checkout.

Windows programs run through the runner TAVO_RUNNER when it is set (empty:
none); otherwise, on Windows none, elsewhere the one the build names (its
wine-run.sh). A suite that fails runs once more, since Wine now and then ends
a start at once with no output at all; one that fails twice is a failure.
Exit status 0 when every suite passed.
"""
import json
import os
import subprocess
import sys
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def moved(value, description, build):
    """value with the recorded build and source folders replaced by where
    they are now."""
    for recorded, now in ((description["build"], build), (description["source"], SOURCE)):
        if recorded and (value == recorded or value.startswith(recorded + "/")):
            return os.path.normpath(now + value[len(recorded):])
    return value


def choose_runner(description, build):
    if "TAVO_RUNNER" in os.environ:
        return os.environ["TAVO_RUNNER"]
    if os.name == "nt" or not description["runner"]:
        return ""
    return moved(description["runner"], description, build)


def suite_command(suite, description, build, runner):
    command = [moved(part, description, build) for part in suite["command"]]
    if suite["kind"] == "python":
        return [sys.executable] + command
    return ([runner] if runner else []) + command


def suite_environment(suite, description, build, runner):
    env = dict(os.environ)
    for entry in suite["environment"]:
        if not entry:
            continue
        name, _, value = entry.partition("=")
        env[name] = moved(value, description, build)
    env["TAVO_RUNNER"] = runner
    return env


def run_once(command, env, timeout, cwd):
    started = time.monotonic()
    try:
        done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        output, code = done.stdout, done.returncode
    except subprocess.TimeoutExpired as expired:
        output, code = (expired.output or b"") + b"\n(timed out)\n", None
    except OSError as error:
        output, code = str(error).encode() + b"\n", None
    return code, output.decode("utf-8", "replace"), time.monotonic() - started


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args.pop(0) if args else os.path.join(SOURCE, "build-windows"))
    chosen = set(args)
    path = os.path.join(build, "windows-suites.json")
    if not os.path.isfile(path):
        print("%s is missing: build the Windows build first." % path)
        return 2
    with open(path, encoding="utf-8") as f:
        description = json.load(f)
    suites = [suite for suite in description["suites"] if not chosen or suite["name"] in chosen]
    unknown = chosen - {suite["name"] for suite in suites}
    if unknown or not suites:
        print("No such suite: %s; the suites: %s" % (
            " ".join(sorted(unknown)), " ".join(s["name"] for s in description["suites"])))
        return 2
    runner = choose_runner(description, build)
    print("Runner: %s" % (runner or "none, the programs run directly"))
    failed = []
    for suite in suites:
        command = suite_command(suite, description, build, runner)
        env = suite_environment(suite, description, build, runner)
        for attempt in (1, 2):
            code, output, seconds = run_once(command, env, suite["timeout"], build)
            if code == 0:
                break
            sys.stdout.write(output)
            if attempt == 1:
                print("--- %s: failed (exit %s) after %.0f s; once more" % (suite["name"], code,
                                                                            seconds))
        if code == 0:
            print("--- %s: passed in %.0f s%s" % (suite["name"], seconds,
                                                  " (the second time)" if attempt == 2 else ""))
        else:
            print("--- %s: FAILED (exit %s)" % (suite["name"], code))
            failed.append(suite["name"])
        sys.stdout.flush()
    if failed:
        print("Failed Windows suites: " + " ".join(failed))
        return 1
    print("All %d Windows suites passed." % len(suites))
    return 0


if __name__ == "__main__":
    sys.exit(main())
