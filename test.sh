#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test through ctest (the window's tests under a virtual X display).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

fail() { echo "test.sh: $*" >&2; exit 1; }

install_test_packages || fail "installing packages failed"

build=build/test
# The fuzz targets are built once, by run_fuzzers.sh below, which also replays their seed corpus.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRIVANE_SANITIZE=ON \
  -DOSTRIVANE_WERROR=ON -DOSTRIVANE_FUZZ_REPLAY=OFF >/dev/null ||
  fail "configuring the build failed"
cmake --build "$build" -j"$(nproc)" || fail "the build failed"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" ||
  fail "some tests failed (see above)"
# Fuzz targets: a clang libFuzzer build (build/fuzz); each target replays the seed corpus, then
# tries a fixed number of inputs from a fixed seed, so a run gives the same verdict every time.
fuzz/run_fuzzers.sh --runs 30000 ||
  fail "a fuzz target failed (see above; inputs in build/fuzz/artifacts)"
