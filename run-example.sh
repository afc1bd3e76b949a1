#!/bin/sh
# Builds tavo for Linux and runs it on the bundled example: the launchers
# using_java.exe and using_javaw.exe end up in example/out/.
set -eu
cd "$(dirname "$0")"
scripts/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tavo -j2
mkdir -p example/out
cd example
../build/tavo -cfg app.cfg
ls -l out
