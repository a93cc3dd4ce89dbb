#!/usr/bin/env bash
# Installs what is missing, builds an optimised Ostrivane and opens its window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

fail() { echo "run.sh: $*" >&2; exit 1; }

install_run_packages || fail "installing packages failed"

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRIVANE_BUILD_TESTS=OFF >/dev/null ||
  fail "configuring the build failed"
cmake --build "$build" -j"$(nproc)" --target ostrivane ostrivane-cli ||
  fail "the build failed"

exec "$build/ui/ostrivane"
