#!/bin/sh
# Fuzzes one target for as long as you like:
#   scripts/fuzz.sh config|arguments|tokenizer|patch [seconds]   (default 600)
# New inputs go to build-fuzz/fuzz/corpus/<target>; a crash leaves its input
# in build-fuzz/ as crash-*: copy it into fuzz/regressions/<target>/ so the
# smoke test replays it from then on.
set -eu
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh config|arguments|tokenizer|patch [seconds]}
seconds=${2:-600}
scripts/install-dependencies.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTAVO_FUZZ=ON -DTAVO_BUILD_TESTS=OFF -DTAVO_LAUNCHER_TEMPLATE=OFF >/dev/null
cmake --build build-fuzz --target "fuzz_$target" -j2
mkdir -p "build-fuzz/fuzz/corpus/$target"
cd build-fuzz
exec "./fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
     "fuzz/corpus/$target" "../fuzz/corpus/$target" "../fuzz/regressions/$target"
