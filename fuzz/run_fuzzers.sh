#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each from a copy of the seed
# corpus: first every seed, then new inputs. Fails on any crash, leak, timeout or broken
# invariant.
#   fuzz/run_fuzzers.sh --runs N [TARGET...]   N inputs from the fixed seed 1: the same inputs
#                                              every time
#   fuzz/run_fuzzers.sh SECONDS [TARGET...]    a random seed for SECONDS each, e.g. 1800
#   fuzz/run_fuzzers.sh --build DIR ...        the targets of an existing clang build made
#                                              with OSTRIVANE_FUZZ=ON (./test.sh passes its own)
# (targets: fuzz_tokenizer fuzz_string_finder fuzz_fix)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "run_fuzzers.sh: $*" >&2; exit 1; }

build=""
if [ "${1:-}" = --build ]; then
  [ -f "${2:-}/CMakeCache.txt" ] || fail "--build needs a configured build folder"
  grep -qx 'OSTRIVANE_FUZZ:BOOL=ON' "$2/CMakeCache.txt" ||
    fail "$2 was not configured with -DOSTRIVANE_FUZZ=ON"
  build="$2"
  shift 2
fi

budget=(-max_total_time=20)
case "${1:-}" in
  --runs)
    [[ "${2:-}" =~ ^[0-9]+$ ]] || fail "--runs needs a number"
    budget=(-runs="$2" -seed=1)
    shift 2
    ;;
  ''|-*) ;;
  *)
    [[ "$1" =~ ^[0-9]+$ ]] ||
      fail "usage: run_fuzzers.sh [--build DIR] [--runs N | SECONDS] [TARGET...]"
    budget=(-max_total_time="$1")
    shift
    ;;
esac

if [ -z "$build" ]; then
  build=build/fuzz
  command -v clang++ >/dev/null || fail "clang++ is missing (scripts/deps.sh installs it)"
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DOSTRIVANE_FUZZ=ON -DOSTRIVANE_SANITIZE=ON -DOSTRIVANE_BUILD_UI=OFF \
    >/dev/null || fail "configuring the fuzz build failed"
fi

targets=(fuzz_tokenizer fuzz_string_finder fuzz_fix)
[ $# -gt 0 ] && targets=("$@")
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null ||
  fail "building the fuzz targets failed (run: cmake --build $build --target ${targets[*]})"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$(realpath "$build")/artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp fuzz/corpus/* "$corpus/"
  log="$work/$target.log"
  if "$build/fuzz/$target" "$corpus" -dict=fuzz/python.dict "${budget[@]}" \
      -max_len=8192 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    secs="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")"
    echo "$target: ok, ${runs:-?} inputs in ${secs:-?} s, corpus $(ls "$corpus" | wc -l) files"
  else
    status=1
    echo "$target: FAILED; input saved under $artifacts/$target-*" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$status"
