#!/usr/bin/env bash
# Builds everything (libraries, example, tests, benchmarks, wrappers) and runs every test.
# Usage: scripts/test.sh [build-folder] [extra cmake options...]
# The folder defaults to build/test; options given here override the ones set below.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
BUILD="${1:-build/test}"
shift || true
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVA_BUILD_EXAMPLES=ON -DMORVA_BUILD_TESTS=ON -DMORVA_BUILD_BENCHMARKS=ON -DMORVA_BUILD_WRAPPERS=ON "$@"
cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
