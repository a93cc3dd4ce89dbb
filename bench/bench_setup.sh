# Shared set-up of the benchmark scripts, sourced by them from the top of the repository with
# BENCH_NAME set: fail, the check for GNU time, the ostrivane-cli to measure ($cli) and a
# fresh temporary folder ($work) removed on exit.
# Environment: OSTRIVANE_CLI, a built ostrivane-cli to use instead of building build/bench.

fail() { echo "$BENCH_NAME: $*" >&2; exit 1; }

[ -x /usr/bin/time ] || fail "GNU time is missing (apt-get install time)"

cli=${OSTRIVANE_CLI:-}
if [ -z "$cli" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DOSTRIVANE_BUILD_UI=OFF >/dev/null ||
    fail "configuring build/bench failed"
  cmake --build build/bench -j"$(nproc)" --target ostrivane-cli >/dev/null ||
    fail "building ostrivane-cli failed"
  cli=build/bench/cli/ostrivane-cli
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
