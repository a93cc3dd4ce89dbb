#!/usr/bin/env bash
# Builds Ostrivane for 64-bit Windows with MinGW-w64 in build/windows and, with --test, runs
# its tests there under Wine (in a Wine prefix of its own, build/windows/wine). So far the
# analysis (the tokenizer, the string finder and the escape rules) and its tests are built
# for Windows; the file layer, the command line and the window are not ported yet.
#   scripts/windows.sh [--test]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

fail() { echo "windows.sh: $*" >&2; exit 1; }

run_tests=false
case "${1:-}" in
  --test) run_tests=true ;;
  "") ;;
  *) fail "usage: scripts/windows.sh [--test]" ;;
esac

install_windows_packages || fail "installing packages failed"

build=build/windows
cmake -G Ninja -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DOSTRIVANE_BUILD_UI=OFF -DOSTRIVANE_WERROR=ON \
  -DOSTRIVANE_GTEST_SOURCE=/usr/src/googletest -DOSTRIVANE_QUICK_TEST_BUILD=ON >/dev/null ||
  fail "configuring the Windows build failed"
cmake --build "$build" -j"$(nproc)" || fail "the Windows build failed"
$run_tests || exit 0

export WINEPREFIX="$PWD/$build/wine"
mkdir -p "$WINEPREFIX"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ||
  fail "some Windows tests failed under Wine (see above)"
