#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test through ctest (the window's tests under a virtual X display).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

fail() { echo "test.sh: $*" >&2; exit 1; }

install_test_packages || fail "installing packages failed"

build=build/test
# One clang build with the sanitizers, by Ninja. Clang compiles the sanitized tests several
# times faster than GCC; the tests' own code is not optimised (OSTRIVANE_QUICK_TEST_BUILD),
# the code they test is, and debug information is line tables, which is what sanitizer
# reports use. The fuzz targets are libFuzzer programs of the same build (OSTRIVANE_FUZZ):
# run_fuzzers.sh below replays their seed corpus and runs them.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  rm -rf "$build" # made by an earlier version of this script with another generator
fi
CC=clang CXX=clang++ cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DOSTRIVANE_QUICK_TEST_BUILD=ON \
  -DOSTRIVANE_SANITIZE=ON -DOSTRIVANE_WERROR=ON -DOSTRIVANE_FUZZ=ON >/dev/null ||
  fail "configuring the build failed"
cmake --build "$build" -j"$(nproc)" || fail "the build failed"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" ||
  fail "some tests failed (see above)"
# Fuzz targets: each replays the seed corpus, then tries a fixed number of inputs from a fixed
# seed, so a run gives the same verdict every time.
fuzz/run_fuzzers.sh --build "$build" --runs 30000 ||
  fail "a fuzz target failed (see above; inputs in $build/artifacts)"
# The Windows build, made with MinGW-w64, and its tests under Wine, when the sources of Tcl and
# Tk for it are at hand: OSTRIVANE_TCLTK_SOURCES, else the ones beside the project.
tcltk=${OSTRIVANE_TCLTK_SOURCES:-../shared/vendor/tcltk}
if compgen -G "$tcltk/tcl8.6.*-src.tar.*" >/dev/null &&
  compgen -G "$tcltk/tk8.6.*-src.tar.*" >/dev/null; then
  windows_start=$SECONDS
  OSTRIVANE_TCLTK_SOURCES=$(realpath "$tcltk") scripts/windows.sh --test ||
    fail "the Windows build or its tests under Wine failed (see above)"
  echo "test.sh: the Windows part took $((SECONDS - windows_start)) s"
else
  echo "test.sh: the Windows part was skipped: $tcltk holds no tcl8.6.*-src.tar.* and" \
    "tk8.6.*-src.tar.* (set OSTRIVANE_TCLTK_SOURCES to the folder of the Tcl/Tk 8.6 sources)"
fi
