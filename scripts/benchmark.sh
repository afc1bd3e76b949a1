#!/bin/sh
# Builds tavo (Release) and the micro-benchmarks, then times tavo against two
# plain copies of the template for 64 KiB, 64 MiB and 1 GiB templates.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
cmake --preset native >/dev/null
cmake --build --preset native --target tavo tavo_benchmarks
python3 scripts/benchmark.py build/tavo "$@"
build/bench/tavo_benchmarks
