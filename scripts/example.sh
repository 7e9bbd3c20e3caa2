#!/usr/bin/env bash
# Builds the library and the example program in build/example, then runs the program with
# every argument given here; it writes a 3D PDF of a built-in sample model and says where.
# Usage: scripts/example.sh [--paper A0..A4] [--portrait] [--no-preview] [--no-watermark]
#                           [--help] [output.pdf]
# The build's own output goes to build/example/build.log, and is shown when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=build/example
LOG="$BUILD/build.log"
PROGRAM="$BUILD/examples/x3dpdf_write_sample"
mkdir -p "$BUILD"
[ -x "$PROGRAM" ] || echo "Building the library and the example program (log: $LOG)..." >&2
if ! { cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_EXAMPLES=ON \
         -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCHMARKS=OFF -DMORVA_BUILD_WRAPPERS=OFF &&
       cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target x3dpdf_write_sample; } > "$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "Building the example failed; the output above is in $LOG" >&2
  exit 1
fi
exec "./$PROGRAM" "$@"
