#!/usr/bin/env bash
# Installs a configured build folder into a temporary prefix and checks the package as a
# user sees it: only public headers, none of them pulling in Boost or QPDF settings, each
# compiling on its own, and a small program built once with CMake's find_package and once
# with pkg-config that writes and reads a file, run without LD_LIBRARY_PATH.
# Usage: scripts/check-install.sh <build-folder>
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:?usage: scripts/check-install.sh <build-folder>}"
unset LD_LIBRARY_PATH

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" > "$WORK/install.log"
LIBDIR="$PREFIX/lib"
INCLUDE="$PREFIX/include"

fail() { echo "check-install: $*" >&2; exit 1; }

# Internal headers stay in the source tree.
internal="$(find "$INCLUDE" \( -name '*Impl.hxx' -o -path '*/reading/*' -o -path '*/X3DPDFModelWG/*' \
  -o -name 'Base_ReaderWriterExportedFactory.hxx' -o -name 'Base_FileSystemHelper.hxx' \) -print)"
[ -z "$internal" ] || fail "internal headers installed: $internal"
if grep -rlE 'boost|POINTERHOLDER_TRANSITION|<qpdf/' "$INCLUDE"; then
  fail "installed headers above refer to Boost or QPDF"
fi

# Every installed header compiles by itself with nothing but the installed include folder.
while IFS= read -r header; do
  echo "#include <${header#"$INCLUDE"/}>" | g++ -std=c++17 -fsyntax-only -x c++ -I"$INCLUDE" - \
    || fail "$header does not compile on its own"
done < <(find "$INCLUDE" -name '*.hxx' | sort)

# The libraries carry the major version in their SONAME and find each other through $ORIGIN.
for lib in "$LIBDIR"/libMorva*.so.[0-9]*.*; do
  readelf -d "$lib" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "$lib has no RUNPATH \$ORIGIN"
done
readelf -d "$LIBDIR/libMorvaX3DPDF.so" | grep -q 'SONAME.*libMorvaX3DPDF\.so\.[0-9]*\]' \
  || fail "libMorvaX3DPDF.so has no versioned SONAME"
[ -f "$PREFIX/share/java/MorvaX3DPDF.jar" ] || fail "the Java proxies' jar is not installed"
jar tf "$PREFIX/share/java/MorvaX3DPDF.jar" | grep -q '^morva/X3DPDF_Writer.class$' \
  || fail "the jar holds no morva.X3DPDF_Writer"

# A consumer through CMake.
cmake -S scripts/consumer -B "$WORK/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" > "$WORK/consumer.log" \
  || { cat "$WORK/consumer.log"; fail "the CMake consumer does not configure"; }
cmake --build "$WORK/cmake-build" >> "$WORK/consumer.log" \
  || { cat "$WORK/consumer.log"; fail "the CMake consumer does not build"; }
mkdir -p "$WORK/out-cmake"
"$WORK/cmake-build/consumer" "$WORK/out-cmake" || fail "the CMake consumer failed"

# A consumer through pkg-config; the program records where the libraries are, as a
# program installed outside the system folders does.
export PKG_CONFIG_PATH="$LIBDIR/pkgconfig"
read -r -a flags <<< "$(pkg-config --cflags --libs MorvaX3DPDF)"
g++ -std=c++17 -Wall -Wextra -Werror scripts/consumer/consumer.cxx -o "$WORK/consumer-pc" "${flags[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir MorvaX3DPDF)" || fail "the pkg-config consumer does not build"
mkdir -p "$WORK/out-pc"
"$WORK/consumer-pc" "$WORK/out-pc" || fail "the pkg-config consumer failed"

echo "check-install: the installed package works (CMake and pkg-config consumers)"
