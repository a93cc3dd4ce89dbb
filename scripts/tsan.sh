#!/usr/bin/env bash
# Builds the scan and repair core and the command line with ThreadSanitizer (build/tsan) and
# runs the tests that drive several threads: the ordered job runner, scanning and fixing with
# --jobs, through the functions and the real program, and the window's work beside its event
# loop (Stop, Escape, closing, Undo Fix), under a virtual X display. Fails on any data race.
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

fail() { echo "tsan.sh: $*" >&2; exit 1; }

install_test_packages || fail "installing packages failed"

build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRIVANE_TSAN=ON \
  -DOSTRIVANE_BUILD_UI=ON -DOSTRIVANE_FUZZ_REPLAY=OFF >/dev/null ||
  fail "configuring the build failed"
cmake --build "$build" -j"$(nproc)" --target files_test cli_test ostrivane-cli ui_test ||
  fail "the build failed"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
xvfb-run -a ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -R '^(RunInOrder|ScanFiles|FixFiles|CliJobs|CliTree)\.|^DailyToolTest\.(ScanAndFix|Stop|Escape|Closing|Undo)' ||
  fail "a test failed under ThreadSanitizer"
