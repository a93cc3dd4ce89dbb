#!/usr/bin/env bash
# Installs what is missing, builds an optimised Ostrivane and opens its window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

fail() { echo "run.sh: $*" >&2; exit 1; }

install_missing_packages || fail "installing packages failed"

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "configuring the build failed"
cmake --build "$build" -j"$(nproc)" || fail "the build failed"

if [ -x "$build/ui/ostrivane" ]; then
  exec "$build/ui/ostrivane" "$@"
fi
echo "The window is not built yet; running the command-line scanner instead."
exec "$build/cli/ostrivane-cli" scan "${@:-.}"
