#!/bin/sh
# Builds tavo for Linux and runs it on the bundled example: the launchers
# using_java.exe and using_javaw.exe end up in example/out/.
set -eu
cd "$(dirname "$0")"
scripts/install-dependencies.sh
cmake --preset native >/dev/null
cmake --build --preset native --target tavo
mkdir -p example/out
cd example
../build/tavo -cfg app.cfg
ls -l out
