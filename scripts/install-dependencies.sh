#!/bin/sh
# Installs, with apt-get, the Debian packages that are not installed yet:
#   scripts/install-dependencies.sh          everything building and testing
#                                            tavo needs
#   scripts/install-dependencies.sh release  only what a release and its tests
#                                            need (no Wine, clang or GoogleTest)
# Run as root or as a user with sudo.
set -eu

# The release: CMake, g++ (the static Linux tool), mingw-w64 (the Windows
# tool and the launcher template), zlib for both tools (linked statically),
# a JDK (javac and jar build tavo-instance.jar, which every package carries),
# Python for packing and the release tests, lintian and man-db to check the
# Debian package, git for the time stamp.
release="cmake make g++ g++-mingw-w64-x86-64-posix zlib1g-dev libz-mingw-w64-dev
openjdk-17-jdk-headless python3 lintian man-db git"
# Everything else the test suites need.
tests="googletest libbenchmark-dev time wine64 clang libclang-rt-14-dev osslsigncode openssl
icoutils python3-yaml unzip"

case "${1:-all}" in
  release) packages="$release" ;;
  all) packages="$release $tests" ;;
  *) echo "usage: scripts/install-dependencies.sh [release]" >&2; exit 2 ;;
esac

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
