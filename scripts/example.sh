#!/usr/bin/env bash
# Builds the library and the main example, then writes a 3D PDF of the built-in sample model.
# Usage: scripts/example.sh [output.pdf] [example options...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCHMARKS=OFF
cmake --build build -j "$(nproc)" --target x3dpdf_write_sample
OUT="${1:-sample-assembly.pdf}"
shift || true
./build/examples/x3dpdf_write_sample "$OUT" "$@"
echo "Written: $(realpath "$OUT")"
