#!/usr/bin/env bash
# Installs the Debian packages the project needs; only what is missing is installed, so
# a machine that has everything is left alone.
#   scripts/install-deps.sh          what building the library and running the example need
#   scripts/install-deps.sh --test   that and the test toolchain (tests, benchmarks, wrappers,
#                                    outside checkers)
# Installing needs root; run as another user, the script names the command to run as root.
set -euo pipefail

# Building the libraries and the example, and running the example.
BUILD_PACKAGES=(
  build-essential cmake ninja-build
  libqpdf-dev
  libboost-dev libboost-serialization-dev libboost-iostreams-dev
  zlib1g-dev libjpeg62-turbo-dev
  libfreetype-dev fonts-dejavu-core
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
)

# Building and running the tests, the benchmarks and the wrappers, and the outside tools
# the tests check written files with.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  swig openjdk-17-jdk-headless
  nodejs python3
  qpdf poppler-utils file pkg-config
  locales
)

packages=("${BUILD_PACKAGES[@]}")
case "${1:-}" in
  --test) packages+=("${TEST_PACKAGES[@]}") ;;
  "") ;;
  *) echo "Usage: scripts/install-deps.sh [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so that the tests can show that numbers written into
# PDF content do not follow the process locale.
if [ "${1:-}" = "--test" ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "Note: no de_DE locale; the locale test will be skipped"
  else
    echo "Note: no de_DE locale (as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8); the locale test will be skipped"
  fi
fi
