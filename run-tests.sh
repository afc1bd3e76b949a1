#!/bin/sh
# Builds and runs every test suite: the native Linux build, the Windows build
# under Wine (with the launcher template's tests), the native build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a check that both builds
# made the same launcher template and write the same launchers, the release
# packages (static Linux tool, .deb, zip) as users meet them, and a short run
# of each fuzz target (clang's libFuzzer) over its seeds and regressions.
set -eu
cd "$(dirname "$0")"
scripts/install-dependencies.sh

failed=""

run_suite() {
  name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed="$failed $name"; fi
}

native() {
  cmake --preset native >/dev/null &&
  cmake --build --preset native &&
  ctest --preset native
}

# The Windows build's suites run through scripts/windows-suites.py, over the
# built .exe files under Wine, as they run natively on Windows; a suite that
# fails once runs once more.
windows() {
  cmake --preset windows >/dev/null &&
  cmake --build --preset windows &&
  TAVO_RUNNER="$PWD/build-windows/wine-run.sh" scripts/windows-suites.py build-windows
  status=$?
  WINEPREFIX="$PWD/build-windows/wine-prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  return $status
}

sanitizers() {
  cmake --preset sanitize >/dev/null &&
  cmake --build --preset sanitize &&
  ctest --preset sanitize
}

# Both build trees make the launcher template from the same sources: they
# must ship the same bytes, and their tools must write the same launchers:
# the example's, with its icon, version information and launcher settings,
# and launchers with a jar inside, into a folder whose name is not ASCII.
reproducible() {
  cmp build/system/exe_template.exe build-windows/system/exe_template.exe || return 1
  work=$(mktemp -d)
  python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as jar:
    for name, data in (("META-INF/MANIFEST.MF", "Main-Class: a.Main\r\nAdd-Opens: java.base/java.lang\r\n"),
                       ("a/Main.class", "x" * 5000)):
        jar.writestr(zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0)), data)' "$work/app.jar"
  for tool in linux windows; do
    mkdir -p "$work/$tool/out" "$work/$tool/Ausgabe_ü"
    cp example/app.cfg example/app.ico "$work/app.jar" "$work/$tool/"
    printf 'minjava=11\njavadownload=https://example.com/java\nsingleinstance=Example\n' \
      >> "$work/$tool/app.cfg"
    printf 'commandline=-jar "%%EXEPATH%%" a\noutputdir=Ausgabe_ü\njar=app.jar\nproduct=Jar\n' \
      > "$work/$tool/jar.cfg"
  done
  status=0
  for cfg in app.cfg jar.cfg; do
    (cd "$work/linux" && "$OLDPWD/build/tavo" -cfg $cfg >/dev/null) &&
    (cd "$work/windows" && "$OLDPWD/build-windows/wine-run.sh" "$OLDPWD/build-windows/tavo.exe" \
       -cfg $cfg >/dev/null) || status=1
  done
  # (run_suite's own variable is name: the loop takes another.)
  for out in out Ausgabe_ü; do
    for launcher in using_java.exe using_javaw.exe; do
      cmp "$work/linux/$out/$launcher" "$work/windows/$out/$launcher" || status=1
    done
  done
  WINEPREFIX="$PWD/build-windows/wine-prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$work"
  [ $status -eq 0 ] && echo "both builds ship the same template and write the same launchers"
  return $status
}

# The release packages as scripts/release.sh makes them (into dist/), with
# its release tests on them; the builds' output only when something failed.
release() {
  log=$(mktemp)
  if TAVO_RELEASE_DIRTY=1 scripts/release.sh >"$log" 2>&1; then
    grep -E '^(test_|Ran |OK)' "$log"
    status=0
  else
    cat "$log"
    status=1
  fi
  rm -f "$log"
  return $status
}

fuzz() {
  cmake --preset fuzz >/dev/null &&
  cmake --build --preset fuzz &&
  ctest --preset fuzz
}

run_suite native native
run_suite windows windows
run_suite reproducible reproducible
run_suite release release
run_suite sanitizers sanitizers
run_suite fuzz fuzz

if [ -n "$failed" ]; then
  echo "Failed suites:$failed"
  exit 1
fi
echo "All suites passed."
