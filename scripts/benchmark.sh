#!/bin/sh
# Builds tavo (Release) and the micro-benchmarks, then times tavo against two
# plain copies of the template for 64 KiB, 64 MiB and 1 GiB templates.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tavo tavo_benchmarks -j2
python3 scripts/benchmark.py build/tavo "$@"
build/bench/tavo_benchmarks
