#!/bin/sh
# Builds the release packages from a clean tree, writes them with their
# SHA256SUMS into dist/ and runs the release tests on them:
#   tavo-X.Y.Z-linux-x86_64.tar.gz  static Linux tool, runs on any x86-64 Linux
#   tavo_X.Y.Z_amd64.deb            the same as a Debian package
#   tavo-X.Y.Z-win64.zip            tavo.exe for Windows 7 to 11
# Each build starts from an empty build directory (the release-* presets,
# build-release/); uncommitted changes are refused, so that a package is
# always what a commit holds. Every file in the packages carries the time
# SOURCE_DATE_EPOCH, by default the last commit's: two releases of one
# commit give the same bytes. A tree without git history (a source archive)
# makes a real release only with SOURCE_DATE_EPOCH set; with
# TAVO_RELEASE_DIRTY=1, as the test command runs it, its packages are dated
# by the newest source file's time instead (git archive gives every file the
# commit's time).
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh release
in_git() { command -v git >/dev/null 2>&1 && git rev-parse --git-dir >/dev/null 2>&1; }
if in_git && [ -z "${TAVO_RELEASE_DIRTY:-}" ] && [ -n "$(git status --porcelain)" ]; then
  echo "The tree has uncommitted changes; commit them first (or set TAVO_RELEASE_DIRTY=1)." >&2
  exit 1
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if in_git; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  elif [ -n "${TAVO_RELEASE_DIRTY:-}" ]; then
    SOURCE_DATE_EPOCH=$(find CMakeLists.txt cmake src packaging example scripts -type f \
                        -printf '%T@\n' | sort -n | tail -n 1 | cut -d. -f1)
    echo "No git history: the packages are dated by the newest source file ($SOURCE_DATE_EPOCH)."
  else
    echo "No git history to date the packages by: set SOURCE_DATE_EPOCH (seconds since 1970)." >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH

rm -rf dist build-release
mkdir -p dist

for preset in release-linux release-deb release-windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
cp build-release/linux/*.tar.gz build-release/deb/*.deb build-release/windows/*.zip dist/

(cd dist && sha256sum -- *.tar.gz *.zip *.deb > SHA256SUMS)
echo "dist/:"
ls -l dist
cat dist/SHA256SUMS
DIST="$PWD/dist" python3 tests/release/test_release.py
