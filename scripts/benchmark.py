#!/usr/bin/env python3
"""Times `tavo -cfg` against two plain copies of the same template
(`cp template a; cp template b`), alternating, for the built launcher
template (plain, and branded with the example's icon and version
information) and synthetic templates of 64 KiB, 64 MiB and 1 GiB, and
reports the median time ratio and tavo's peak memory (from /usr/bin/time -v).

Targets: with the built template, faster than the two copies (a ratio below
1); with a 50 MiB jar inside (jar=), at most 1.2 times two copies of
template and jar; with the synthetic ones at most 1.2 times the two copies;
and a peak memory of at most twice the template plus 8 MiB.

usage: scripts/benchmark.py TAVO [WORKDIR]
WORKDIR (default: a new folder in the system's temporary directory) holds the
templates and the launchers; it is removed afterwards.
"""
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = [(64 << 10, "64 KiB", 31), (64 << 20, "64 MiB", 11), (1 << 30, "1 GiB", 7)]
RATIO_TARGET = 1.2
BUILT_RATIO_TARGET = 1.0
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "example", "app.ico")
PLAIN = "commandline=-Xmx512m -jar \"%EXEDIR%\\app.jar\"\noutputdir=out\n"
BRANDED = PLAIN + "icon=app.ico\nproduct=Example\nversion=1.2.3\ncompany=Example Ltd\n"
WITH_JAR = "commandline=-Xmx512m -jar \"%EXEPATH%\"\noutputdir=out\njar=app.jar\n"
JAR_SIZE = 50 << 20


def make_jar(path, size):
    """A jar of about size bytes of stored data that does not compress."""
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as jar:
        jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: a.Main\r\n\r\n")
        left, index = size, 0
        while left > 0:
            n = min(left, 1 << 20)
            jar.writestr("data/%d.bin" % index, os.urandom(n))
            left -= n
            index += 1
MEMORY_SLACK = 8 << 20


def make_template(path, size):
    """A template of size bytes: a header, the marker with 32 KiB of room, and
    filler that does not compress."""
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        head = b"MZ" + b"\0" * 4094 + b"<START>" + b"\0" * (32768 - 7)
        f.write(head[:size])
        left = size - min(size, len(head))
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_memory(command, cwd):
    done = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=cwd, check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    kib = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    return int(kib.group(1)) * 1024


def work_directory(argument):
    return tempfile.mkdtemp(prefix="tavo-bench-", dir=argument or None)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tavo = os.path.abspath(sys.argv[1])
    root = work_directory(sys.argv[2] if len(sys.argv) > 2 else None)
    print("machine: %s, %d cores, %s; work directory %s" % (
        platform.processor() or platform.machine(), os.cpu_count(), platform.platform(), root))
    print("%-8s %12s %12s %8s %14s %14s  %s" % (
        "template", "tavo (s)", "2x cp (s)", "ratio", "peak (MiB)", "limit (MiB)", "targets"))
    all_met = True
    built = os.path.join(os.path.dirname(tavo), "system", "exe_template.exe")
    cases = []
    if os.path.exists(built):
        cases += [("built", built, PLAIN, 31, BUILT_RATIO_TARGET),
                  ("branded", built, BRANDED, 31, BUILT_RATIO_TARGET),
                  ("50M jar", built, WITH_JAR, 11, RATIO_TARGET)]
    else:
        print("no built template beside %s: only the synthetic ones" % tavo)
    cases += [(label, size, PLAIN, runs, RATIO_TARGET) for size, label, runs in SIZES]
    try:
        for label, source, config, runs, target in cases:
            tool_dir = os.path.join(root, "tool")
            shutil.rmtree(tool_dir, ignore_errors=True)
            os.makedirs(os.path.join(tool_dir, "system"))
            shutil.copy2(tavo, os.path.join(tool_dir, "tavo"))
            template = os.path.join(tool_dir, "system", "exe_template.exe")
            if isinstance(source, str):
                shutil.copy2(source, template)
            else:
                make_template(template, source)
            size = os.path.getsize(template)
            work = os.path.join(root, "work")
            os.makedirs(os.path.join(work, "out"), exist_ok=True)
            shutil.copy2(ICON, os.path.join(work, "app.ico"))
            jar = os.path.join(work, "app.jar")
            if "jar=" in config and not os.path.exists(jar):
                make_jar(jar, JAR_SIZE)
            with open(os.path.join(work, "app.cfg"), "w") as f:
                f.write(config)
            outputs = [os.path.join(work, "out", n) for n in
                       ("using_java.exe", "using_javaw.exe", "a", "b")]

            def clean():
                for p in outputs:
                    if os.path.exists(p):
                        os.remove(p)

            tool = [os.path.join(tool_dir, "tavo"), "-cfg", "app.cfg"]
            copies = ["sh", "-c", 'cp "$0" out/a; cp "$0" out/b', template]
            if "jar=" in config:
                # The launchers hold template and jar: two copies of both.
                copies = ["sh", "-c", 'cat "$0" "$1" > out/a; cat "$0" "$1" > out/b', template,
                          jar]
            ratios, tavo_times, cp_times = [], [], []
            clean()
            timed(tool, work)  # warm the page cache
            for _ in range(runs):
                clean()
                t = timed(tool, work)
                clean()
                c = timed(copies, work)
                tavo_times.append(t)
                cp_times.append(c)
                ratios.append(t / c)
            clean()
            peak = peak_memory(tool, work)
            limit = 2 * size + MEMORY_SLACK  # with a jar: far below its size
            ratio = statistics.median(ratios)
            met = ratio <= target and peak <= limit
            all_met = all_met and met
            print("%-8s %12.4f %12.4f %8.2f %14.1f %14.1f  %s" % (
                label, statistics.median(tavo_times), statistics.median(cp_times), ratio,
                peak / 1048576.0, limit / 1048576.0, "met" if met else "MISSED"))
            clean()
            os.remove(template)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if all_met else 1)


if __name__ == "__main__":
    main()
