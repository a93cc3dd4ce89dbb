# Shared set-up of the benchmark scripts, sourced by them from the top of the repository with
# BENCH_NAME set: fail, the check for GNU time, the ostrivane-cli to measure ($cli), the plain
# reader of a NUL-separated list of files on standard input ($reader, bench/read_files.cc) and
# a fresh temporary folder ($work) removed on exit.
# Environment: OSTRIVANE_CLI, a built ostrivane-cli to use instead of building build/bench.

fail() { echo "$BENCH_NAME: $*" >&2; exit 1; }

[ -x /usr/bin/time ] || fail "GNU time is missing (apt-get install time)"

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DOSTRIVANE_BUILD_UI=OFF >/dev/null ||
  fail "configuring build/bench failed"
targets=(read_files)
cli=${OSTRIVANE_CLI:-}
[ -n "$cli" ] || targets+=(ostrivane-cli)
cmake --build build/bench -j"$(nproc)" --target "${targets[@]}" >/dev/null ||
  fail "building ${targets[*]} failed"
cli=${cli:-build/bench/cli/ostrivane-cli}
reader=build/bench/bench/read_files

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
