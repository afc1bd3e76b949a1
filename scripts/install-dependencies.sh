#!/bin/sh
# Installs, with apt-get, every Debian package that building and testing tavo
# needs and that is not installed yet. Run as root or as a user with sudo.
set -eu

packages="cmake make g++ python3 googletest libbenchmark-dev time
g++-mingw-w64-x86-64-posix wine64 clang libclang-rt-14-dev osslsigncode openssl icoutils
openjdk-17-jdk-headless unzip"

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
