#!/bin/sh
# Fuzzes for as long as you like:
#   scripts/fuzz.sh TARGET [SECONDS]   one target (default 600 s)
#   scripts/fuzz.sh all [SECONDS]      every target in turn, SECONDS each; the
#                                      last lines give each target's runs and
#                                      findings
# TARGET: config, arguments, tokenizer, patch, branding or jar. New inputs go to
# build-fuzz/fuzz/corpus/TARGET; a finding leaves its input in
# build-fuzz/findings/TARGET/: copy it into fuzz/regressions/TARGET/ so that
# the smoke test replays it from then on.
set -eu
cd "$(dirname "$0")/.."
targets="config arguments tokenizer patch branding jar"
target=${1:?usage: scripts/fuzz.sh TARGET|all [SECONDS]}
seconds=${2:-600}
case " $targets all " in
  *" $target "*) ;;
  *) echo "unknown target $target; one of: $targets all" >&2; exit 2 ;;
esac
[ "$target" = all ] && run="$targets" || run="$target"

scripts/install-dependencies.sh
cmake --preset fuzz >/dev/null
for t in $run; do cmake --build --preset fuzz --target "fuzz_$t"; done

cd build-fuzz
# A smaller quarantine for freed memory keeps AddressSanitizer's memory flat
# over hours; options given by the caller come first and win.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16:malloc_context_size=5"
export ASAN_OPTIONS
summary=""
for t in $run; do
  mkdir -p "fuzz/corpus/$t" "findings/$t"
  log="findings/$t.log"
  echo "=== fuzz_$t for $seconds s (log: build-fuzz/$log)"
  status=0
  "./fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="findings/$t/" \
      "fuzz/corpus/$t" "../fuzz/corpus/$t" "../fuzz/regressions/$t" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
  findings=$(find "findings/$t" -type f | wc -l)
  line="fuzz_$t: ${runs:-?} runs, ${rate:-?} runs/s, peak RSS ${rss:-?} MB, $findings findings (exit $status)"
  echo "$line"
  summary="$summary$line
"
done
echo "=== summary"
printf '%s' "$summary"
