#!/bin/bash
# Runs the four libFuzzer programs side by side, one core each, in the background.
#
#   fuzz/run.sh BUILD_DIR [SECONDS] [SAMPLES_DIR]
#
# BUILD_DIR is configured with CC=clang-14 CXX=clang++-14 -DMORVA_BUILD_FUZZERS=ON
# -DMORVA_SANITIZE=ON. Seeds are the sample files (linked, not copied, into
# BUILD_DIR/fuzz-run/seeds; files over 512 KiB are left out to keep runs fast) and the
# reproducers under fuzz/reproducers. New inputs go to BUILD_DIR/fuzz-run/corpus, findings
# to BUILD_DIR/fuzz-run/artifacts, each program's log to BUILD_DIR/fuzz-run/<target>.log.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-900}
here=$(dirname "$(realpath "$0")")
samples=$(realpath "${3:-$here/../../shared/samples}")
run=$build/fuzz-run

seed_folder() { # target, sample folder, ending
  local folder=$run/seeds/$1
  mkdir -p "$folder"
  find "$2" -type f -name "*$3" -size -512k | while read -r file; do
    ln -sf "$file" "$folder/$(echo "$file" | md5sum | cut -c1-16)$3"
  done
}
rm -rf "$run/seeds"
seed_folder U3DParser "$samples/u3d" .u3d
seed_folder PRCParser "$samples/prc" .prc
seed_folder PDFReader "$samples/pdf" .pdf
mkdir -p "$run/seeds/ReaderParameterBytes"
"$build/fuzz/MorvaFuzz_ParameterSeeds" "$run/seeds/ReaderParameterBytes" 2>/dev/null ||
  echo "no seed writer in $build (build with MORVA_BUILD_TESTS for it); the bytes start from nothing"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
for target in U3DParser PRCParser PDFReader ReaderParameterBytes; do
  mkdir -p "$run/corpus/$target" "$run/artifacts/$target"
  reproducers=()
  [ -d "$here/reproducers/$target" ] && reproducers=("$here/reproducers/$target")
  nohup "$build/fuzz/MorvaFuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -timeout=30 -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/$target/" \
    "$run/corpus/$target" "$run/seeds/$target" "${reproducers[@]}" > "$run/$target.log" 2>&1 &
  echo "$target: pid $!, log $run/$target.log"
done
