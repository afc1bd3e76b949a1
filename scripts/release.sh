#!/bin/sh
# Builds the release packages from a clean tree and writes them, with their
# SHA256SUMS, into dist/:
#   tavo-X.Y.Z-linux-x86_64.tar.gz  static Linux tool, runs on any x86-64 Linux
#   tavo_X.Y.Z_amd64.deb            the same as a Debian package
#   tavo-X.Y.Z-win64.zip            tavo.exe for Windows 7 to 11
# Each build starts from an empty build directory; uncommitted changes are
# refused, so that a package is always what a commit holds.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
if command -v git >/dev/null 2>&1 && git rev-parse --git-dir >/dev/null 2>&1 &&
   [ -z "${TAVO_RELEASE_DIRTY:-}" ] && [ -n "$(git status --porcelain)" ]; then
  echo "The tree has uncommitted changes; commit them first (or set TAVO_RELEASE_DIRTY=1)." >&2
  exit 1
fi

rm -rf dist build-release
mkdir -p dist build-release

package() {   # name, generator, cmake options...
  name=$1; generator=$2; shift 2
  cmake -S . -B "build-release/$name" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=OFF "$@" \
        >/dev/null
  cmake --build "build-release/$name" -j2
  (cd "build-release/$name" && cpack -G "$generator" >/dev/null)
  for file in "build-release/$name"/*.tar.gz "build-release/$name"/*.zip \
              "build-release/$name"/*.deb; do
    if [ -f "$file" ]; then cp "$file" dist/; fi
  done
}

package linux TGZ -DTAVO_STATIC=ON
package deb DEB -DTAVO_STATIC=ON -DTAVO_PACKAGE_LAYOUT=deb
package windows ZIP -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

(cd dist && sha256sum -- *.tar.gz *.zip *.deb > SHA256SUMS)
echo "dist/:"
ls -l dist
